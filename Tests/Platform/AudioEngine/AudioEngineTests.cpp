// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "AudioEngine/AudioConverter.hpp"
#include "AudioEngine/AudioEngine.hpp"
#include "AudioEngine/AudioSourceNode.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AUAudioUnitBus.hpp"
#include "AudioUnits/AUAudioUnitBusArray.hpp"
#include "AudioUnits/AUError.hpp"
#include "AudioUnits/MatrixMixerUnit.hpp"
#include "CoreAudio/HAL.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/RealtimeScope.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AudioUnits/GainUnit.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

using test::GainUnit;

// Builds small audio graphs, plays them on simulated devices in virtual time and checks the
// samples or levels that come out. Sources fill their render blocks with known signals, and the
// engine pulls these through mixers, effect units and a matrix into the output node. The usual
// order is to choose the device, attach and connect the nodes, start, advance the virtual clock
// and then read the device's output. Sound moves with the clock, so a gain set after the start
// needs an advance before its level is read. The converter is tested without an engine.
std::shared_ptr<AudioSourceNode> sineSource(double rate, double frequency, float amplitude) {
    // The phase sits behind a shared pointer, so copies of the render block continue one sine
    // instead of each starting its own.
    auto phase = std::make_shared<double>(0.0);
    return std::make_shared<AudioSourceNode>(
        AudioFormat::standard(rate, 2),
        [phase, rate, frequency, amplitude](bool*, const AudioTimeStamp*, std::uint32_t frames, AudioBufferList* out) {
            for (std::uint32_t i = 0; i < frames; ++i) {
                const float x = amplitude * static_cast<float>(std::sin(*phase));
                *phase += 2 * std::numbers::pi * frequency / rate;
                for (std::uint32_t b = 0; b < out->numberBuffers; ++b) static_cast<float*>(out->buffers[b].data)[i] = x;
            }
            return OSStatus{0};
        });
}

// The number of input buses is set before the unit goes into its node. With stereo buses, input
// channels count on across buses: bus 0 has channels 0 and 1, bus 1 has 2 and 3. A crosspoint's
// element is the input channel shifted left by 16 bits, combined with the output channel.
std::shared_ptr<AudioUnitNode> makeMatrix(std::uint32_t buses) {
    auto matrix = std::make_shared<MatrixMixerUnit>(MatrixMixerUnit::description, AudioComponentInstantiationOptions::none);
    EXPECT_EQ(matrix->setProperty(AudioUnitProperty::elementCount, AudioUnitScopes::input, 0, buses), 0);
    return std::make_shared<AudioUnitNode>(matrix);
}

/// A stereo source that counts its frames: the left channel holds each frame's number, the right that
/// number plus one half, so a tap's buffer shows where its frames came from.
std::shared_ptr<AudioSourceNode> countingSource() {
    return std::make_shared<AudioSourceNode>(
        AudioFormat::standard(48000, 2),
        [counted = 0.0f](bool*, const AudioTimeStamp*, std::uint32_t n, AudioBufferList* out) mutable {
            // Both channels are filled from the same start number, which moves on after the last
            // buffer. Floats hold whole numbers and halves exactly up to 8388608, far beyond the
            // frames counted here, so tests may compare with equality.
            for (std::uint32_t b = 0; b < out->numberBuffers; ++b)
                for (std::uint32_t i = 0; i < n; ++i)
                    static_cast<float*>(out->buffers[b].data)[i] = counted + static_cast<float>(i) + 0.5f * b;
            counted += static_cast<float>(n);
            return OSStatus{0};
        });
}

class AudioEngineTest : public test::SimulatedHardwareTest {
protected:
    AudioObjectID addOutput(const char* uid, std::uint32_t channels = 2) {
        return hardware.addDevice(outputDevice(uid, channels));
    }

    // The list must name at least one device, because the first also becomes the master. The order
    // given is the order of the aggregate's channels: with two stereo devices, channels 2 and 3
    // belong to the second.
    AudioObjectID makeAggregate(std::initializer_list<const char*> outputs) {
        PlistArray subdevices;
        for (const char* uid : outputs) subdevices.push_back(PlistDictionary{{"uid", uid}});
        AudioObjectID id = 0;
        EXPECT_EQ(HAL::createAggregateDevice({{"uid", "agg"}, {"name", "agg"}, {"master", *outputs.begin()},
                                              {"subdevices", subdevices}},
                                             id),
                  HALStatus::noError);
        return id;
    }

    // Returns nothing because a fatal assertion needs a void function. Its failure leaves this
    // helper but not the calling test, which goes on with the device it had.
    static void setDevice(AudioEngine& engine, AudioObjectID device) {
        ASSERT_EQ(engine.outputNode()->audioUnit()->setProperty(AudioUnitProperty::currentDevice,
                                                                AudioUnitScopes::global, 0, std::uint32_t{device}),
                  0);
    }

    // The level over 4800 frames, 100 ms at 48 kHz. Tests advance further than that after a
    // change, so the window holds the settled sound rather than the ramp.
    float level(const char* uid, std::uint32_t channel) { return hardware.outputLevel(uid, channel, 4800); }

};

// The effect halves the 0.5 sine, then the matrix passes left at gain 1 and right at 0.5. That
// gives half the source's level on channels 0 and 3, a quarter on channel 1, and silence on
// channel 2, which no crosspoint feeds.
TEST_F(AudioEngineTest, GraphThroughEffectAndMatrixPlaysTheExpectedLevelsOnTheMappedDeviceChannels) {
    addOutput("spkA");
    addOutput("spkB");
    const AudioObjectID aggregate = makeAggregate({"spkA", "spkB"});

    AudioEngine engine;
    setDevice(engine, aggregate);
    auto source = sineSource(48000, 1000, 0.5f);
    auto mixer = std::make_shared<AudioMixerNode>();
    auto effect = std::make_shared<AudioUnitNode>(std::make_shared<GainUnit>(0.5f));
    auto matrixNode = makeMatrix(1);
    auto& matrix = *matrixNode->audioUnit();
    const auto fmt48 = AudioFormat::standard(48000, 2);
    // The matrix needs four output channels to reach both stereo devices of the aggregate.
    const auto fourChannels = AudioFormat::standard(48000, 4);
    for (const auto& node : std::vector<std::shared_ptr<AudioNode>>{source, mixer, effect, matrixNode})
        engine.attach(node);
    engine.connect(source, mixer, source->format());
    engine.connect(mixer, effect, fmt48);
    engine.connect(effect, matrixNode, 0, 0, fmt48);
    engine.connect(matrixNode, engine.outputNode(), fourChannels);
    // Client channels 0,1 → spkA, 2,3 → spkB; the matrix sends left to 0 and 3 (gain 1), right to 1 (gain 0.5).
    ASSERT_EQ(engine.outputNode()->audioUnit()->setProperty(AudioUnitProperty::channelMap, AudioUnitScopes::output, 0,
                                                            std::vector<std::int32_t>{0, 1, 2, 3}),
              0);
    engine.start();
    ASSERT_EQ(matrix.setParameter(0, AudioUnitScopes::global, (0u << 16) | 0, 1.0f), 0);
    ASSERT_EQ(matrix.setParameter(0, AudioUnitScopes::global, (0u << 16) | 3, 1.0f), 0);
    ASSERT_EQ(matrix.setParameter(0, AudioUnitScopes::global, (1u << 16) | 1, 0.5f), 0);
    VirtualTime::advance(300ms);

    EXPECT_NEAR(level("spkA", 0), 0.5f * kSineRMS, 1e-3f);
    EXPECT_NEAR(level("spkA", 1), 0.25f * kSineRMS, 1e-3f);
    EXPECT_LT(level("spkB", 0), 1e-6f);
    // Channel 1 of the second device is channel 3 of the aggregate, the second place the left
    // input was sent to.
    EXPECT_NEAR(level("spkB", 1), 0.5f * kSineRMS, 1e-3f);

    // Bypassing the effect restores the full level.
    effect->audioUnit()->setShouldBypassEffect(true);
    VirtualTime::advance(300ms);
    // Left passes the matrix at gain 1, so with the effect's 0.5 out of the way the sine arrives
    // at its source level.
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 1e-3f);
}

// An engine sized for short slices renders a longer device cycle slice by slice: every node and unit
// is asked for no more than the slice, and what plays is the unbroken signal at its level.
TEST_F(AudioEngineTest, AnEngineSizedForShortSlicesPlaysALongerDeviceCycleWithoutAGap) {
    // A device cycle of 1024 frames against a limit of 256 takes four slices, so the sources and
    // units run four times per cycle and must carry on where the last slice ended.
    SimulatedDeviceSpec speakers = outputDevice("spk");
    speakers.bufferFrameSize = 1024;
    const AudioObjectID device = hardware.addDevice(speakers);

    AudioEngine engine;
    // Set before the start, since it is the size the nodes and units get prepared for; the unit's
    // own limit is checked below.
    engine.setMaximumFramesToRender(256);
    setDevice(engine, device);
    auto sine = sineSource(48000, 500, 0.5f);
    std::uint32_t largestRender = 0;
    // Wraps the sine's render block to note the largest request, then passes the call on
    // unchanged, so the signal is that of the plain source.
    auto source = std::make_shared<AudioSourceNode>(
        sine->format(), [&largestRender, render = sine->renderBlock()](bool* silence, const AudioTimeStamp* time,
                                                                        std::uint32_t frames, AudioBufferList* out) {
            largestRender = std::max(largestRender, frames);
            return render(silence, time, frames, out);
        });
    auto gain = std::make_shared<GainUnit>(0.5f);
    auto effect = std::make_shared<AudioUnitNode>(gain);
    engine.attach(source);
    engine.attach(effect);
    engine.connect(source, effect, source->format());
    engine.connect(effect, engine.outputNode(), source->format());
    engine.start();
    EXPECT_EQ(gain->maximumFramesToRender(), 256u);
    VirtualTime::advance(300ms);

    // Equality proves two things: no request went beyond the limit, and full slices were in fact
    // asked for.
    EXPECT_EQ(largestRender, 256u);
    EXPECT_NEAR(level("spk", 0), 0.5f * kSineRMS, 1e-3f);
    const auto played = hardware.recentOutput("spk", 0, 4800);
    float largestStep = 0;
    for (std::size_t i = 1; i < played.size(); ++i) largestStep = std::max(largestStep, std::fabs(played[i] - played[i - 1]));
    // The steepest step of a 0.25 sine at 500 Hz is 0.25 · 2π · 500 / 48000, about 0.0164, with 1
    // % to spare. A slice lost or repeated would shift the sine by 256 · 500 / 48000, about 2.67
    // cycles, and show as a larger step.
    EXPECT_LT(largestStep, 0.25f * 2 * std::numbers::pi_v<float> * 500 / 48000 * 1.01f);
}

TEST_F(AudioEngineTest, MatrixOutputIsMasterTimesOutputVolumeTimesTheSumOfWeightedInputs) {
    addOutput("spk", 2);
    AudioEngine engine;
    setDevice(engine, *hardware.deviceID("spk"));
    auto matrixNode = makeMatrix(2);
    auto& matrix = *matrixNode->audioUnit();
    // The sources give constants, a different one per channel. The RMS of a constant is its size,
    // so the level read on the device is directly the weighted sum, and a mixed-up channel gives a
    // wrong number.
    auto a = std::make_shared<AudioSourceNode>(AudioFormat::standard(48000, 2),
                                               [](bool*, const AudioTimeStamp*, std::uint32_t n, AudioBufferList* out) {
                                                   for (std::uint32_t i = 0; i < n; ++i) {
                                                       static_cast<float*>(out->buffers[0].data)[i] = 0.1f;
                                                       static_cast<float*>(out->buffers[1].data)[i] = 0.2f;
                                                   }
                                                   return OSStatus{0};
                                               });
    auto b = std::make_shared<AudioSourceNode>(AudioFormat::standard(48000, 2),
                                               [](bool*, const AudioTimeStamp*, std::uint32_t n, AudioBufferList* out) {
                                                   for (std::uint32_t i = 0; i < n; ++i) {
                                                       static_cast<float*>(out->buffers[0].data)[i] = 0.3f;
                                                       static_cast<float*>(out->buffers[1].data)[i] = 0.4f;
                                                   }
                                                   return OSStatus{0};
                                               });
    for (const auto& node : std::vector<std::shared_ptr<AudioNode>>{a, b, matrixNode}) engine.attach(node);
    engine.connect(a, matrixNode, 0, 0, a->format());
    engine.connect(b, matrixNode, 0, 1, b->format());
    engine.connect(matrixNode, engine.outputNode(), AudioFormat::standard(48000, 2));
    engine.start();
    // out0 = 0.5 · 1 · (0.1·1 + 0.3·0.5·2 [input volume of channel 2 = 0.5, crosspoint 2]) ; out1 = 0.5 · 0.25 · 0.4 · 1
    ASSERT_EQ(matrix.setParameter(0, AudioUnitScopes::global, MatrixMixerUnit::masterElement, 0.5f), 0);
    ASSERT_EQ(matrix.setParameter(0, AudioUnitScopes::global, (0u << 16) | 0, 1.0f), 0);
    // Input channel 2 is the left channel of the second source, as the first source takes up 0 and
    // 1.
    ASSERT_EQ(matrix.setParameter(0, AudioUnitScopes::global, (2u << 16) | 0, 2.0f), 0);
    ASSERT_EQ(matrix.setParameter(0, AudioUnitScopes::input, 2, 0.5f), 0);
    ASSERT_EQ(matrix.setParameter(0, AudioUnitScopes::global, (3u << 16) | 1, 1.0f), 0);
    ASSERT_EQ(matrix.setParameter(0, AudioUnitScopes::output, 1, 0.25f), 0);
    // Two stereo buses end at input channel 3, so a crosspoint for channel 4 has to be refused and
    // leave the mix as it is.
    EXPECT_EQ(matrix.setParameter(0, AudioUnitScopes::global, (4u << 16) | 0, 1.0f), AUStatus::invalidElement);
    VirtualTime::advance(300ms);
    // 0.5 · (0.1 + 0.3) is 0.2: the crosspoint gain of 2 and the input volume of 0.5 cancel for
    // the second source.
    EXPECT_NEAR(level("spk", 0), 0.5f * (0.1f + 0.3f), 1e-6f);
    EXPECT_NEAR(level("spk", 1), 0.5f * 0.25f * 0.4f, 1e-6f);

    // A disabled bus is not heard.
    ASSERT_EQ(matrix.setParameter(1, AudioUnitScopes::input, 1, 0.0f), 0);
    VirtualTime::advance(300ms);
    // Here the element counted the bus, not a channel, so both channels of the second source are
    // gone. Output 0 keeps 0.5 · 0.1 from the first source; output 1 was fed by the second source
    // alone and falls silent.
    EXPECT_NEAR(level("spk", 0), 0.5f * 0.1f, 1e-6f);
    EXPECT_LT(level("spk", 1), 1e-9f);
}

TEST_F(AudioEngineTest, A44kSourceReachesA48kOutputAtThePitchAndLevelItHad) {
    addOutput("spk", 2);
    AudioEngine engine;
    setDevice(engine, *hardware.deviceID("spk"));
    auto source = sineSource(44100, 1000, 0.5f);
    auto mixer = engine.mainMixerNode();
    engine.attach(source);
    // Connecting in the source's own format leaves the change of rate to the mixer. Samples passed
    // on unconverted would sound at 1000 · 48000 / 44100, about 1088 Hz, well outside the
    // tolerance below.
    engine.connect(source, mixer, source->format());
    engine.start();
    VirtualTime::advance(500ms);

    const auto samples = hardware.recentOutput("spk", 0, 4800);
    int crossings = 0;
    // Counts changes of sign, two per cycle: about 200 in 4800 samples at 1000 Hz. One crossing
    // more or less is 5 Hz, so the tolerance of 15 Hz allows for three.
    for (std::size_t i = 1; i < samples.size(); ++i) crossings += (samples[i - 1] < 0) != (samples[i] < 0);
    EXPECT_NEAR(crossings / 2.0 / 0.1, 1000.0, 15.0);  // cycles in 100 ms
    EXPECT_NEAR(level("spk", 0), kSineRMS, 0.01f);
}

// The source counts its frames, so a delivered buffer shows whether the tap's ring handed over every
// frame once and in order; 1000 frames do not divide the ring, so buffers straddle its end.
TEST_F(AudioEngineTest, TapsDeliverBuffersOfTheirSizeAndFormatOffTheRenderPath) {
    addOutput("spk", 2);
    AudioEngine engine;
    setDevice(engine, *hardware.deviceID("spk"));
    auto source = countingSource();
    auto mixer = engine.mainMixerNode();
    engine.attach(source);
    engine.connect(source, mixer, source->format());
    std::vector<std::uint32_t> sizes;
    std::vector<double> times;
    // Collected inside the tap and checked after the run: one flag for a call made during
    // rendering, one for a call made on the main queue. Neither may be set.
    bool anyInRender = false, anyOnMain = false;
    std::vector<float> left, right;
    mixer->installTap(0, 1000, std::nullopt, [&](PCMBuffer& buffer, const AudioTimeStamp& when) {
        sizes.push_back(buffer.frameLength());
        times.push_back(when.sampleTime);
        anyInRender |= RealtimeScope::isActive();
        anyOnMain |= DispatchQueue::main().isCurrent();
        EXPECT_EQ(buffer.channelCount(), 2u);
        // The samples are copied out and joined, so that the checks below also cover the seams
        // between buffers.
        left.insert(left.end(), buffer.floatChannelData()[0], buffer.floatChannelData()[0] + buffer.frameLength());
        right.insert(right.end(), buffer.floatChannelData()[1], buffer.floatChannelData()[1] + buffer.frameLength());
    });
    engine.start();
    VirtualTime::advance(800ms);

    // 800 ms are 38400 frames, enough for 38 full buffers; asking for 30 leaves room for the tap's
    // delay.
    ASSERT_GE(sizes.size(), 30u);
    EXPECT_THAT(sizes, ::testing::Each(1000u));
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_EQ(times[i] - times[i - 1], 1000.0);
    EXPECT_FALSE(anyInRender);
    EXPECT_FALSE(anyOnMain);
    // A lost frame breaks the step of one on the left, a repeated one does too; the right must
    // stay half above the left, which shows that the channels were cut at the same frame.
    for (std::size_t i = 1; i < left.size(); ++i) {
        ASSERT_EQ(left[i], left[i - 1] + 1) << i;
        ASSERT_EQ(right[i], left[i] + 0.5f) << i;
    }

    const std::size_t before = sizes.size();
    mixer->removeTap(0);
    VirtualTime::advance(200ms);
    // The clock runs on for another 200 ms, so a tap that was still installed would have delivered
    // more buffers.
    EXPECT_EQ(sizes.size(), before);
}

TEST_F(AudioEngineTest, ARenderTapSeesEverySliceOnTheRenderThreadUntilRemoved) {
    addOutput("spk", 2);
    AudioEngine engine;
    setDevice(engine, *hardware.deviceID("spk"));
    auto source = countingSource();
    auto mixer = engine.mainMixerNode();
    engine.attach(source);
    engine.connect(source, mixer, source->format());
    std::uint64_t frames = 0;
    bool allInRender = true, allSeen = true;
    // Checks the first left sample and the last right sample of each slice. The last right one is
    // frames + (n - 1) + 0.5: for a first slice of 512 frames it is 511.5. Adding n afterwards
    // sets the number expected at the next slice.
    mixer->installRenderTap(0, [&](const AudioBufferList& data, std::uint32_t n) {
        allInRender &= RealtimeScope::isActive();
        // The slice as rendered: the frames counted so far, the right channel half a step above.
        allSeen &= data.numberBuffers == 2 && static_cast<const float*>(data.buffers[0].data)[0] == frames &&
                   static_cast<const float*>(data.buffers[1].data)[n - 1] == frames + n - 0.5f;
        frames += n;
    });
    engine.start();
    VirtualTime::advance(200ms);
    // 200 ms are 9600 frames; the margin of 1024 is two device cycles of 512, since the run need
    // not end on a cycle boundary.
    EXPECT_NEAR(static_cast<double>(frames), 0.2 * 48000, 1024);
    EXPECT_TRUE(allInRender);
    EXPECT_TRUE(allSeen);

    // A render tap is removed by the same call as a buffered one.
    mixer->removeTap(0);
    const std::uint64_t before = frames;
    VirtualTime::advance(200ms);
    EXPECT_EQ(frames, before);
}

// Runs on the render path, once before and once after the unit renders. It stores the first four
// flag values and stops there, so the vector does not keep growing while audio plays. The samples
// are halved in place in the call after rendering, when the output exists.
OSStatus recordAndHalve(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, std::uint32_t bus,
                        std::uint32_t frames, AudioBufferList* data) {
    auto* seen = static_cast<std::vector<AudioUnitRenderActionFlags>*>(refCon);
    if (seen->size() < 4) seen->push_back(*flags);
    if ((*flags & AURenderAction::postRender) && bus == 0 && data)
        for (std::uint32_t b = 0; b < data->numberBuffers; ++b)
            for (std::uint32_t i = 0; i < frames; ++i) static_cast<float*>(data->buffers[b].data)[i] *= 0.5f;
    return 0;
}

TEST_F(AudioEngineTest, RenderNotificationsComeBeforeAndAfterAndThePostRenderOneCanChangeTheOutput) {
    addOutput("spk", 2);
    AudioEngine engine;
    setDevice(engine, *hardware.deviceID("spk"));
    auto source = sineSource(48000, 500, 0.5f);
    auto matrixNode = makeMatrix(1);
    auto& matrix = *matrixNode->audioUnit();
    engine.attach(source);
    engine.attach(matrixNode);
    engine.connect(source, matrixNode, 0, 0, source->format());
    engine.connect(matrixNode, engine.outputNode(), AudioFormat::standard(48000, 2));
    std::vector<AudioUnitRenderActionFlags> seen;
    ASSERT_EQ(matrix.addRenderNotify(&recordAndHalve, &seen), 0);
    engine.start();
    matrix.setParameter(0, AudioUnitScopes::global, (0u << 16) | 0, 1.0f);
    VirtualTime::advance(200ms);

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], AURenderAction::preRender);
    EXPECT_EQ(seen[1], AURenderAction::postRender);
    // Half the source's level shows that the change made after rendering reached the device, and
    // that it was applied once per render: twice would give a quarter.
    EXPECT_NEAR(level("spk", 0), 0.5f * kSineRMS, 1e-3f);
    // The list of flags is destroyed before the engine, being declared after it, so rendering
    // stops and the callback is taken out while the list still exists. Removal names the same
    // function and pointer as the registration.
    engine.stop();
    EXPECT_EQ(matrix.removeRenderNotify(&recordAndHalve, &seen), 0);
}

TEST_F(AudioEngineTest, AUnitNodeJoinsASecondEngineOnceTheFirstIsGoneButNotBefore) {
    addOutput("spk", 2);
    auto effect = std::make_shared<AudioUnitNode>(std::make_shared<GainUnit>(0.5f));
    auto first = std::make_unique<AudioEngine>();
    first->attach(effect);
    AudioEngine second;
    // A node belongs to one engine at a time. The refusal must leave it with the first engine, and
    // the second must remain usable, as the rest of the test shows.
    EXPECT_THROW(second.attach(effect), std::logic_error);
    first.reset();
    // The destroyed engine has to clear the node's link back to it; a stale pointer would block
    // the next attach.
    EXPECT_EQ(effect->engine(), nullptr);

    setDevice(second, *hardware.deviceID("spk"));
    auto source = sineSource(48000, 1000, 0.5f);
    second.attach(source);
    second.attach(effect);
    second.connect(source, effect, source->format());
    second.connect(effect, second.mainMixerNode(), AudioFormat::standard(48000, 2));
    second.start();
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 1), 0.5f * kSineRMS, 1e-3f);
}

TEST_F(AudioEngineTest, StartFailsReadablyWithoutADeviceAndMovingTheOutputUnitTellsItsListeners) {
    AudioEngine engine;
    // No device has been added yet, so the start has nothing to play on. The same engine is used
    // further down, so a failed start must not prevent a later one.
    EXPECT_THROW(engine.start(), AudioEngineError);
    EXPECT_FALSE(engine.isRunning());

    addOutput("a");
    addOutput("b");
    setDevice(engine, *hardware.deviceID("a"));
    // The listener is added after the first device was chosen, so the count of 1 stands for the
    // move to the second device alone.
    int changes = 0;
    engine.outputNode()->audioUnit()->addPropertyListener(AudioUnitProperty::currentDevice,
                                                          [&](auto, auto, auto) { ++changes; });
    auto source = sineSource(48000, 1000, 0.5f);
    engine.attach(source);
    engine.connect(source, engine.mainMixerNode(), source->format());
    engine.start();
    // Another program moves the output: the sound follows the device.
    setDevice(engine, *hardware.deviceID("b"));
    VirtualTime::advance(200ms);
    EXPECT_EQ(changes, 1);
    // The move comes after the start, without another start or a new connection, so the graph has
    // to follow the output unit by itself.
    EXPECT_NEAR(level("b", 0), kSineRMS, 1e-3f);
    EXPECT_LT(level("a", 0), 1e-6f);
}

TEST_F(AudioEngineTest, AConnectionThatWouldCloseALoopIsRefusedAndTheGraphPlaysOn) {
    addOutput("spk", 2);
    AudioEngine engine;
    setDevice(engine, *hardware.deviceID("spk"));
    auto source = sineSource(48000, 1000, 0.5f);
    auto a = std::make_shared<AudioMixerNode>(), b = std::make_shared<AudioMixerNode>();
    auto effect = std::make_shared<AudioUnitNode>(std::make_shared<GainUnit>(1.0f));
    for (const auto& node : std::vector<std::shared_ptr<AudioNode>>{source, a, b, effect}) engine.attach(node);
    const auto fmt48 = AudioFormat::standard(48000, 2);
    engine.connect(source, a, source->format());
    engine.connect(a, b, fmt48);
    engine.connect(b, effect, fmt48);
    engine.connect(effect, engine.mainMixerNode(), fmt48);
    engine.start();

    // The graph runs from a through b and the effect to the main mixer, so these lead back to a
    // directly, over one node and over two. They aim at input 1, which is free, while input 0
    // carries the sound.
    const struct {
        const char* what;
        std::shared_ptr<AudioNode> from, to;
    } loops[] = {{"a node into itself", a, a}, {"back by one", b, a}, {"back through a unit", effect, a}};
    for (const auto& loop : loops) {
        try {
            engine.connect(loop.from, loop.to, 0, 1, fmt48);
            // Reached when the connection was accepted, which would otherwise pass unnoticed
            // because there was no exception to check.
            ADD_FAILURE() << loop.what << ": connected";
        } catch (const AUError& error) {
            EXPECT_EQ(error.code(), AUStatus::invalidConnection) << loop.what;
        }
    }
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 1e-3f);
    // A refused connection must leave nothing behind: the input it was meant for is still free.
    EXPECT_FALSE(a->isInputConnected(1));
}

TEST_F(AudioEngineTest, ANodeThatCannotPrepareFailsTheStartReadablyAndFreesWhatWasPrepared) {
    addOutput("spk", 2);
    AudioEngine engine;
    setDevice(engine, *hardware.deviceID("spk"));
    auto good = std::make_shared<GainUnit>(1.0f), bad = std::make_shared<GainUnit>(1.0f);
    // A limit of zero frames is what makes this unit fail to prepare, while the unit before it in
    // the chain is sound.
    bad->setMaximumFramesToRender(0);
    auto source = sineSource(48000, 1000, 0.5f);
    auto first = std::make_shared<AudioUnitNode>(good), second = std::make_shared<AudioUnitNode>(bad);
    for (const auto& node : std::vector<std::shared_ptr<AudioNode>>{source, first, second}) engine.attach(node);
    engine.connect(source, first, source->format());
    engine.connect(first, second, AudioFormat::standard(48000, 2));
    engine.connect(second, engine.mainMixerNode(), AudioFormat::standard(48000, 2));
    try {
        engine.start();
        ADD_FAILURE() << "started";
    } catch (const AudioEngineError& error) {
        // The whole text is compared, with the unit's status code in it, so a change to the
        // wording or the code needs a change here.
        EXPECT_EQ(error.description(), "Audio-Engine: ein Knoten ließ sich nicht vorbereiten (Plug-in-Fehler (Status -10875))");
    }
    EXPECT_FALSE(engine.isRunning());
    // What was prepared before the failure has to be released again, or a failed start would leave
    // the first unit holding its resources.
    EXPECT_FALSE(good->renderResourcesAllocated());
}

// A cosine whose peaks fall on the device's 512-frame cycles: a gain that jumped between two cycles
// would show as a step of the whole change at a peak. Ramped, the largest step from one sample to the
// next stays that of the cosine itself plus a little.
TEST_F(AudioEngineTest, EveryGainChangeRampsInsteadOfJumping) {
    constexpr double kPeriod = 1024;
    constexpr float kAmplitude = 0.5f;
    // About 0.0031 per sample. A gain falling from 1 to 0.25 at once on a peak would be a step of
    // 0.5 · 0.75 = 0.375, more than a hundred times that, so the limit in the check separates the
    // two clearly.
    const float cosineStep = kAmplitude * static_cast<float>(2 * std::numbers::pi / kPeriod);
    const auto fmt48 = AudioFormat::standard(48000, 2);
    using Change = std::function<void()>;
    // Each case wires `source` to the engine's output and returns the change it makes while playing.
    const struct {
        const char* what;
        std::function<Change(AudioEngine&, const std::shared_ptr<AudioSourceNode>&)> wire;
        float after;  // the gain once the change is done
    } cases[] = {
        {"mixer volume",
         [&](AudioEngine& engine, const auto& source) -> Change {
             engine.connect(source, engine.mainMixerNode(), source->format());
             // Holds the engine by reference, which works because the change is called while the
             // engine of the same measurement is still alive.
             return [&engine] { engine.mainMixerNode()->setOutputVolume(0.25f); };
         },
         0.25f},
        {"bypass on",
         [&](AudioEngine& engine, const auto& source) -> Change {
             auto effect = std::make_shared<AudioUnitNode>(std::make_shared<GainUnit>(0.25f));
             engine.attach(effect);
             engine.connect(source, effect, source->format());
             engine.connect(effect, engine.mainMixerNode(), fmt48);
             // The unit's gain is 0.25, so switching the bypass on raises the level to 1 and the
             // ramp is tested upwards; the next case goes the other way.
             return [effect] { effect->audioUnit()->setShouldBypassEffect(true); };
         },
         1.0f},
        {"bypass off",
         [&](AudioEngine& engine, const auto& source) -> Change {
             auto effect = std::make_shared<AudioUnitNode>(std::make_shared<GainUnit>(0.25f));
             // Bypassed before the engine starts, so playing begins at full level and the one
             // change heard is the bypass being taken away.
             effect->audioUnit()->setShouldBypassEffect(true);
             engine.attach(effect);
             engine.connect(source, effect, source->format());
             engine.connect(effect, engine.mainMixerNode(), fmt48);
             return [effect] { effect->audioUnit()->setShouldBypassEffect(false); };
         },
         0.25f},
    };
    // One change per kind of matrix gain. Parameter 0 is a volume whose meaning depends on scope
    // and element; parameter 1 on the input scope switches a bus on or off, so its final gain is
    // 0.
    const struct {
        const char* what;
        AudioUnitScope scope;
        AudioUnitParameterID parameter;
        AudioUnitElement element;
        float after;
    } matrixCases[] = {
        {"matrix crosspoint", AudioUnitScopes::global, 0, (0u << 16) | 0, 0.25f},
        {"matrix master", AudioUnitScopes::global, 0, MatrixMixerUnit::masterElement, 0.25f},
        {"matrix input volume", AudioUnitScopes::input, 0, 0, 0.25f},
        {"matrix output volume", AudioUnitScopes::output, 0, 0, 0.25f},
        {"matrix bus disabled", AudioUnitScopes::input, 1, 0, 0.0f},
    };

    // Plays one case from a clean start: the simulated hardware is reset and gets a new device and
    // engine, so the recorded output holds no sound of the case before.
    auto measure = [&](const char* what, const auto& wire, float after) {
        hardware.reset();
        addOutput("spk", 2);
        AudioEngine engine;
        setDevice(engine, *hardware.deviceID("spk"));
        auto phase = std::make_shared<double>(0.0);
        auto source = std::make_shared<AudioSourceNode>(
            fmt48, [phase](bool*, const AudioTimeStamp*, std::uint32_t frames, AudioBufferList* out) {
                // The phase counts frames rather than radians. Since it starts at 0, positive and
                // negative peaks fall on multiples of 512, where the device's cycles begin.
                for (std::uint32_t i = 0; i < frames; ++i, *phase += 1)
                    for (std::uint32_t b = 0; b < out->numberBuffers; ++b)
                        static_cast<float*>(out->buffers[b].data)[i] =
                            kAmplitude * static_cast<float>(std::cos(2 * std::numbers::pi * *phase / kPeriod));
                return OSStatus{0};
            });
        engine.attach(source);
        const Change change = wire(engine, source);
        engine.start();
        VirtualTime::advance(200ms);
        change();
        VirtualTime::advance(100ms);
        const auto samples = hardware.recentOutput("spk", 0, 9600);  // 100 ms before the change, 100 ms after
        float largest = 0;
        for (std::size_t i = 1; i < samples.size(); ++i) largest = std::max(largest, std::fabs(samples[i] - samples[i - 1]));
        EXPECT_LT(largest, cosineStep + 0.002f) << what;
        // Two whole periods of the cosine, so a positive peak is in there wherever the window
        // starts. The largest sample is then the amplitude times the final gain, 0.125 for a gain
        // of 0.25.
        const std::vector<float> last(samples.end() - 2048, samples.end());
        EXPECT_NEAR(*std::max_element(last.begin(), last.end()), kAmplitude * after, 1e-3f) << what;
        // Puts the measured step into the test report, so how close a passing case came to the
        // limit can be read there.
        RecordProperty(std::string("largestStep ") + what, std::to_string(largest));
    };
    for (const auto& c : cases) measure(c.what, c.wire, c.after);
    for (const auto& c : matrixCases)
        measure(c.what,
                [&](AudioEngine& engine, const std::shared_ptr<AudioSourceNode>& source) -> Change {
                    auto matrixNode = makeMatrix(1);
                    auto& matrix = *matrixNode->audioUnit();
                    // Opens left to left before the start, so the signal is at full level when the
                    // change comes. The other gains are left at their defaults, and the expected
                    // result holds because these are 1.
                    matrix.setParameter(0, AudioUnitScopes::global, (0u << 16) | 0, 1.0f);
                    engine.attach(matrixNode);
                    engine.connect(source, matrixNode, 0, 0, source->format());
                    engine.connect(matrixNode, engine.outputNode(), fmt48);
                    // The case is copied, while the unit is held by reference: the attached node
                    // keeps it alive after the local pointer is gone.
                    return [&matrix, c] { ASSERT_EQ(matrix.setParameter(c.parameter, c.scope, c.element, c.after), 0); };
                },
                c.after);
}

// A unit that renders its own bypass (its state kept running meanwhile) is rendered while bypassed; the
// node bypasses only the units that do not.
TEST_F(AudioEngineTest, AUnitThatRendersItsOwnBypassIsStillRenderedWhileBypassed) {
    // A unit that counts its renders and passes its input on unchanged. Its output is the same
    // whether it is rendered or skipped, so the count is what tells the two apart.
    class SelfBypassingUnit final : public AudioUnit {
    public:
        SelfBypassingUnit()
            : AudioUnit({fourCC("aufx"), fourCC("self"), fourCC("Test")}, AudioComponentInstantiationOptions::none) {}
        AUAudioUnitBusArray& inputBusses() override { return inputs_; }
        AUAudioUnitBusArray& outputBusses() override { return outputs_; }
        bool rendersBypass() const override { return true; }
        AUInternalRenderBlock internalRenderBlock() override {
            // The block holds the counter itself through its shared pointer, not the unit, so it
            // does not depend on the unit's lifetime.
            return [renders = renders_](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                                        AUAudioFrameCount frames, std::int64_t, AudioBufferList* output,
                                        const AURenderEvent*, const AURenderPullInputBlock* pull) -> OSStatus {
                ++*renders;
                // Pulls input bus 0 straight into the output buffers, so there is no copy and no
                // change of level.
                return (*pull)(flags, time, frames, 0, output);
            };
        }
        int renders() const { return *renders_; }

    private:
        std::shared_ptr<int> renders_ = std::make_shared<int>(0);
        AUAudioUnitBusArray inputs_{AUAudioUnitBusType::input, {std::make_shared<AUAudioUnitBus>(AudioFormat::standard(48000, 2))}};
        AUAudioUnitBusArray outputs_{AUAudioUnitBusType::output, {std::make_shared<AUAudioUnitBus>(AudioFormat::standard(48000, 2))}};
    };
    addOutput("spk", 2);
    AudioEngine engine;
    setDevice(engine, *hardware.deviceID("spk"));
    auto unit = std::make_shared<SelfBypassingUnit>();
    auto node = std::make_shared<AudioUnitNode>(unit);
    auto source = sineSource(48000, 1000, 0.5f);
    engine.attach(source);
    engine.attach(node);
    engine.connect(source, node, source->format());
    engine.connect(node, engine.mainMixerNode(), AudioFormat::standard(48000, 2));
    unit->setShouldBypassEffect(true);
    engine.start();
    VirtualTime::advance(300ms);
    // 300 ms are 14400 frames, about 28 cycles of 512; more than 20 shows steady rendering, not a
    // single call at the start.
    EXPECT_GT(unit->renders(), 20);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 1e-3f);
}

TEST(AudioConverterTest, ConvertsRateAndChannelsFromAPulledInput) {
    auto converter = AudioConverter::make(AudioFormat::standard(48000, 1), AudioFormat::standard(44100, 2));
    ASSERT_TRUE(converter);
    PCMBuffer input(AudioFormat::standard(48000, 1), 4096);
    double phase = 0;
    // 352 frames at 44.1 kHz take about 383 at 48 kHz, not a whole number, so the converter has to
    // carry a remainder from packet to packet.
    PCMBuffer output(AudioFormat::standard(44100, 2), 352);
    std::vector<float> right;
    for (int packet = 0; packet < 200; ++packet) {
        // The converter says how many frames it wants and the block supplies just that many. The
        // phase lives outside the loop, so the sine runs on across packets.
        const auto status = converter->convert(output, [&](std::uint32_t frames, AudioConverter::InputStatus& s) {
            s = AudioConverter::InputStatus::haveData;
            input.setFrameLength(frames);
            for (std::uint32_t i = 0; i < frames; ++i, phase += 2 * std::numbers::pi * 441 / 48000)
                input.floatChannelData()[0][i] = 0.5f * static_cast<float>(std::sin(phase));
            return &input;
        });
        ASSERT_EQ(status, AudioConverter::OutputStatus::haveData);
        // The right channel is collected because the input has one channel: sound here shows that
        // mono was spread to both.
        right.insert(right.end(), output.floatChannelData()[1], output.floatChannelData()[1] + 352);
    }
    // The last 44100 frames: 441 cycles of a 0.5 sine.
    int crossings = 0;
    double sum = 0;
    // 200 packets give 70400 frames. The first 26300 are skipped as the converter's start, and
    // this also keeps the index i - 1 valid. The second that remains holds 882 changes of sign,
    // two per cycle.
    for (std::size_t i = right.size() - 44100; i < right.size(); ++i) {
        crossings += (right[i - 1] < 0) != (right[i] < 0);
        sum += right[i] * right[i];
    }
    EXPECT_NEAR(crossings / 2.0, 441.0, 2.0);
    EXPECT_NEAR(std::sqrt(sum / 44100), 0.5 / std::sqrt(2.0), 0.01);

    auto noInput = converter->convert(output, [](std::uint32_t, AudioConverter::InputStatus& s) -> const PCMBuffer* {
        s = AudioConverter::InputStatus::noDataNow;
        return nullptr;
    });
    // Input that is missing for now is reported as such, distinct from a packet with data.
    EXPECT_EQ(noInput, AudioConverter::OutputStatus::inputRanDry);
    // A format without channels gives no converter, so the result of make has to be tested before
    // use.
    EXPECT_FALSE(AudioConverter::make(AudioFormat::standard(48000, 0), AudioFormat::standard(44100, 2)));
}

}  // namespace
}  // namespace fw
