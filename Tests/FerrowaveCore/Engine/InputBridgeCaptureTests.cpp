// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "Accelerate/SmoothedValue.hpp"
#include "FerrowaveCore/Engine/InputBridgeTestSupport.hpp"
#include "Support/Audio/EchoRoom.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using test::InputList;
using test::renderBus;
using test::Stereo;
using ::testing::ContainsRegex;
using ::testing::FloatNear;
using ::testing::HasSubstr;
using ::testing::Pointwise;

// Feeds an InputBridge hand-made capture buffers and checks what comes out: the mixed buses, the
// meters, the ring's progress and the debug text. A test builds a bridge through the fixture,
// applies gains, ducking and levelling, passes an InputList to captureForTesting and reads the
// buses back with renderBus. CaptureModel repeats the mixing rules one frame at a time and serves
// as the reference for one test that demands bit equality. The other tests work out the expected
// levels by hand, mostly after enough blocks for the smoothers to settle.
constexpr std::int64_t kBlock = 512;

/// The capture callback fed with hand-made buffer lists; each block is read back through the bus
/// render blocks at the smallest priming depth, one block behind.
class InputBridgeCaptureTest : public test::SimulatedHardwareTest {
protected:
    InputBridgeCaptureTest() {
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
        addDevice(inputDevice("duo", 2));
        // Two input streams make this one device deliver two buffers, which lets a test show that
        // only the first of them is heard.
        SimulatedDeviceSpec multi = inputDevice("multi", 2);
        multi.inputStreams = {2, 4};
        addDevice(multi);
        addDevice(inputDevice("skip", 1));
        addDevice(outputDevice("spk"));
    }
    // The device named "skip" exists in the simulated hardware and is still excluded here, so it
    // takes a source index without delivering a buffer.
    std::unique_ptr<InputBridge> makeBridge(
        const std::vector<std::string>& devices, const std::vector<std::string>& taps,
        const std::vector<int>& buses, int busCount,
        std::optional<InputBridge::EchoReference> echo = std::nullopt) {
        return std::make_unique<InputBridge>(devices, taps, buses, busCount, EngineTuning{0, 512},
                                             std::set<std::string>{"skip"}, echo, duckBus);
    }

    /// Captures `list` `blocks` times, rendering every bus after each callback; returns the last
    /// block of every bus.
    static std::vector<Stereo> run(InputBridge& bridge, InputList& input, int blocks, int busCount) {
        std::vector<Stereo> last(static_cast<std::size_t>(busCount));
        for (int i = 0; i < blocks; ++i) {
            const auto before = bridge.ringProgress().written;
            bridge.captureForTesting(input.list());
            // Rendering exactly what the callback wrote keeps reader and writer in step for blocks
            // of any size, and a callback that writes nothing renders zero frames.
            const auto frames = static_cast<std::uint32_t>(bridge.ringProgress().written - before);
            for (int b = 0; b < busCount; ++b)
                last[static_cast<std::size_t>(b)] = renderBus(bridge, b, frames);
        }
        return last;
    }

    // Bridges built in one test share these slots, and a slot keeps its value from case to case
    // until it is set again.
    DuckBus duckBus;
};

/// The capture mix as a plain frame-by-frame reading of its rules: every source's envelope first, then
/// each source's gain pair, ducking, levelling and duck-bus gain, summed into its bus in source order.
class CaptureModel {
public:
    // Envelopes start at 0 and the ducking, levelling and duck-bus factors at 1, so a source
    // begins unducked. Gains are stored in pairs: source i has its left gain at 2i and its right
    // gain at 2i + 1.
    CaptureModel(int sources, std::vector<int> busOf, int buses)
        : busOf_(std::move(busOf)), buses_(buses), env_(sources), duck_(sources, 1), agc_(sources, 1),
          ext_(sources, 1), gains_(2 * static_cast<std::size_t>(sources)) {
        for (auto& gain : gains_) {
            gain.prepare(48000, SmoothedValue::gainTimeConstant);
            gain.reset(1);
        }
    }

    /// One callback: `in[i]` is source i's left and right (empty: no buffer); returns each bus.
    std::vector<Stereo> block(const std::vector<Stereo>& in, std::size_t frames, const std::vector<float>& gains,
                              const std::vector<InputBridge::DuckSetting>& ducks,
                              const std::vector<InputBridge::AGCSetting>& agc, const std::vector<float>& extTargets) {
        // The first block takes its gains at once; later blocks only move the target, so a change
        // glides. Without this distinction the first block would ramp up or down from the
        // constructor's gain of 1.
        for (std::size_t k = 0; k < gains_.size(); ++k) applied_ ? gains_[k].setTarget(gains[k]) : gains_[k].reset(gains[k]);
        applied_ = true;
        const auto sources = env_.size();
        std::vector<Stereo> out(static_cast<std::size_t>(buses_), Stereo{std::vector<float>(frames), std::vector<float>(frames)});
        std::vector<float> left(sources), right(sources);
        for (std::size_t f = 0; f < frames; ++f) {
            // The envelopes need a pass of their own: a source may be ducked by one with a higher
            // index, and must see that source's envelope for this frame, not for the one before. A
            // source without a buffer counts as silence, so its envelope decays.
            for (std::size_t i = 0; i < sources; ++i) {
                left[i] = in[i].left.empty() ? 0.0f : in[i].left[f];
                right[i] = in[i].left.empty() ? 0.0f : in[i].right[f];
                const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
                // The envelope rises with a time constant of 5 ms and falls with 120 ms, so it
                // catches the start of speech quickly and bridges short gaps.
                const float c = env_[i] < peak ? attack(0.005) : attack(0.120);
                env_[i] = env_[i] * c + peak * (1 - c);
            }
            for (std::size_t i = 0; i < sources; ++i) {
                // Skipping a source without a buffer freezes its gain ramps and its ducking,
                // levelling and duck-bus factors; only its envelope has moved on.
                if (in[i].left.empty() && in[i].right.empty()) continue;
                const float gL = gains_[2 * i].next(), gR = gains_[2 * i + 1].next();
                const auto& duck = ducks[i];
                // The target stays 1 when the control index is negative or past the last source,
                // or when the floor is 1 or more. An envelope exactly at the threshold already
                // ducks.
                float target = 1;
                if (duck.control >= 0 && duck.control < static_cast<int>(sources) && duck.floor < 1)
                    target = duck.threshold <= env_[static_cast<std::size_t>(duck.control)] ? duck.floor : 1.0f;
                // Ducking closes with 20 ms and opens again with 300 ms.
                const float dc = target < duck_[i] ? attack(0.020) : attack(0.300);
                duck_[i] = duck_[i] * dc + target * (1 - dc);
                if (agc[i].enabled) {
                    // At or below the gate the gain holds its last value, so pauses are not pumped
                    // up, and the division below never meets an envelope near zero.
                    if (env_[i] > 0.03f) {
                        // With a target of 0.3 and an envelope of 0.5 the wanted gain is 0.6. A
                        // target of 0.1 against 0.9 asks for 0.11 and is limited to 0.25.
                        const float wanted = std::clamp(agc[i].target / env_[i], 0.25f, 4.0f);
                        const float ac = wanted < agc_[i] ? attack(0.120) : attack(1.5);
                        agc_[i] = agc_[i] * ac + wanted * (1 - ac);
                    }
                } else {
                    // With levelling off the gain glides back to 1 over the slow 1.5 s constant
                    // instead of jumping.
                    agc_[i] = agc_[i] * attack(1.5) + (1 - attack(1.5));
                }
                ext_[i] = attack(0.005) * ext_[i] + (1 - attack(0.005)) * extTargets[i];
                // Float products round at each step, so the order of these factors, and of the
                // sources summed into a bus, is part of the result when the comparison is to the
                // bit.
                const float g = duck_[i] * agc_[i] * ext_[i];
                Stereo& bus = out[static_cast<std::size_t>(busOf_[i])];
                bus.left[f] += gL * g * left[i];
                bus.right[f] += gR * g * right[i];
            }
        }
        return out;
    }

private:
    // Gives the share of the old value kept per frame. For 5 ms that is exp(-1/240), about 0.9958,
    // so after 240 frames some 63 % of a step has been covered. Callers use it for falling as well
    // as rising values.
    static float attack(double tau) { return static_cast<float>(std::exp(-1.0 / (tau * 48000.0))); }

    std::vector<int> busOf_;
    int buses_;
    std::vector<float> env_, duck_, agc_, ext_;
    std::vector<SmoothedValue> gains_;
    bool applied_ = false;
};

// The callback's mix, block by block through ramps, ducking, levelling and odd block sizes, sample for
// sample what the frame-by-frame model gives.
TEST_F(InputBridgeCaptureTest, TheMixIsTheFrameByFrameModelsToTheBit) {
    using Duck = InputBridge::DuckSetting;
    using AGC = InputBridge::AGCSetting;
    const struct {
        const char* what;
        std::vector<std::vector<float>> gainSteps;  // one setting per block, repeated from the last
        std::vector<Duck> ducks;
        std::vector<AGC> agc;
        bool badSamples;
    } cases[] = {
        {"steady gains", {{1, 1, 0.5f, 0.25f, 2, 1}}, {{}, {}, {}}, {{}, {}, {}}, false},
        {"gains ramping between blocks", {{1, 1, 1, 1, 1, 1}, {0.2f, 3, 1, 0, 0.7f, 0.7f}, {1, 1, 0.5f, 2, 0, 1}},
         {{}, {}, {}}, {{}, {}, {}}, false},
        {"ducked by another source and the duck bus, levelled, while the gains ramp",
         {{1, 1, 1, 1, 1, 1}, {0.5f, 2, 1, 0.7f, 3, 0.3f}},
         {{}, {0, 0.05f, 0.1f, 0}, {-1, 0.05f, 1.0f, 1ull << 3}},
         {{true, 0.3f}, {}, {true, 0.1f}},
         false},
        {"samples that are no sound and a short stream", {{1, 1, 1, 1, 1, 1}}, {{}, {0, 0.02f, 0.3f, 0}, {}},
         {{true, 0.2f}, {}, {}}, true},
    };
    // Lengths above and below 512, some of them odd, make ramps and envelopes carry over block
    // borders at uneven places.
    const std::vector<std::int64_t> blockFrames{512, 100, 1000, 256, 37, 300, 512, 4096};
    for (const auto& c : cases) {
        duckBus.set(3, 0.5f);
        auto bridge = makeBridge({"mic", "duo"}, {"TAP-A"}, {0, 1, 0}, 2);
        bridge->setDucks(c.ducks);
        bridge->setAGC(c.agc);
        CaptureModel model(3, {0, 1, 0}, 2);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> noise(-0.6f, 0.6f);
        std::vector<Stereo> expected(2), heard(2);
        for (std::size_t b = 0; b < blockFrames.size(); ++b) {
            // Once the steps run out the last one repeats: with three steps, blocks 2 to 7 all use
            // the third.
            const auto& gains = c.gainSteps[std::min(b, c.gainSteps.size() - 1)];
            bridge->setGains(gains);
            const std::int64_t n = blockFrames[b];
            // mic (mono), duo (stereo, short by a third when asked), the clock's stream, the tap (stereo).
            const std::int64_t duoFrames = c.badSamples && b % 2 == 1 ? n - n / 3 : n;
            // When shortened, the stereo stream loses a third of its frames on odd blocks: a block
            // of 100 frames brings 67, and the missing 33 must be mixed as silence.
            std::vector<float> mic(static_cast<std::size_t>(n)), duo(2 * static_cast<std::size_t>(duoFrames)),
                tap(2 * static_cast<std::size_t>(n));
            for (auto* samples : {&mic, &duo, &tap})
                for (float& v : *samples) v = noise(random);
            if (c.badSamples) {
                // One bad sample sits in the middle of the mono stream and one in the first frame
                // of the tap's right channel, so both a device and a tap are covered.
                mic[static_cast<std::size_t>(n / 2)] = std::nanf("");
                tap[1] = INFINITY;
            }
            InputList in;
            in.stream(1, n, [&](std::uint32_t, std::int64_t f) { return mic[f]; })
                .stream(2, duoFrames, [&](std::uint32_t ch, std::int64_t f) { return duo[2 * f + ch]; })
                .switchedOff(16, n)
                .stream(2, n, [&](std::uint32_t ch, std::int64_t f) { return tap[2 * f + ch]; });
            // The model receives samples already cleaned, so the bridge has to turn non-finite
            // input into zero itself to match.
            auto clean = [](float v) { return std::isfinite(v) ? v : 0.0f; };
            // Sources start as zeros, which is what remains past the end of a short stream. The
            // mono microphone is copied to both sides.
            std::vector<Stereo> sources(3, Stereo{std::vector<float>(n), std::vector<float>(n)});
            for (std::int64_t f = 0; f < n; ++f) {
                sources[0].left[f] = sources[0].right[f] = clean(mic[f]);
                sources[1].left[f] = f < duoFrames ? clean(duo[2 * f]) : 0.0f;
                sources[1].right[f] = f < duoFrames ? clean(duo[2 * f + 1]) : 0.0f;
                sources[2].left[f] = clean(tap[2 * f]);
                sources[2].right[f] = clean(tap[2 * f + 1]);
            }
            // The model knows no duck bus; it gets the gain that each source's mask selects. Slot
            // 3 holds 0.5, so a source with the mask 1 << 3 glides towards half its level.
            const auto modelled = model.block(sources, static_cast<std::size_t>(n), gains, c.ducks, c.agc,
                                              {duckBus.minGain(c.ducks[0].externalMask), duckBus.minGain(c.ducks[1].externalMask),
                                               duckBus.minGain(c.ducks[2].externalMask)});
            bridge->captureForTesting(in.list());
            for (int bus = 0; bus < 2; ++bus) {
                const auto read = renderBus(*bridge, bus, static_cast<std::uint32_t>(n));
                // The blocks are joined before comparing, so the reader's fade-in has to be cut
                // off only once, at the very start, and not in each block.
                auto append = [](std::vector<float>& to, const std::vector<float>& from) {
                    to.insert(to.end(), from.begin(), from.end());
                };
                append(expected[bus].left, modelled[bus].left);
                append(expected[bus].right, modelled[bus].right);
                append(heard[bus].left, read.left);
                append(heard[bus].right, read.right);
            }
        }
        // The reader fades in over its first 64 frames; everything after is the ring as written.
        for (int bus = 0; bus < 2; ++bus) {
            const std::vector<float> wantL(expected[bus].left.begin() + 64, expected[bus].left.end());
            const std::vector<float> wantR(expected[bus].right.begin() + 64, expected[bus].right.end());
            EXPECT_EQ(std::vector<float>(heard[bus].left.begin() + 64, heard[bus].left.end()), wantL) << c.what << " bus " << bus;
            EXPECT_EQ(std::vector<float>(heard[bus].right.begin() + 64, heard[bus].right.end()), wantR) << c.what << " bus " << bus;
        }
    }
}

// Sources: 0 mic (1 ch), 1 spk (no input), 2 duo (2 ch), 3 gone (missing), 4 multi (2 + 4 ch),
// 5 skip (excluded), 6 TAP-A, 7 TAP-B. The aggregate delivers mic, duo, multi's two streams, the
// clock's stream (switched off), then the taps.
TEST_F(InputBridgeCaptureTest, MapsBuffersToSourcesAppliesGainsAndSumsBuses) {
    const std::vector<std::string> devices{"mic", "spk", "duo", "gone", "multi", "skip"};
    auto standardList = [](bool tapASwitchedOff) {
        InputList in;
        // The 9s belong to the second stream of "multi". Were that stream mixed or metered by
        // mistake, the sums, which otherwise stay below 2, would be far off.
        in.constant(kBlock, {0.1f}).constant(kBlock, {0.2f, 0.3f}).constant(kBlock, {0.4f, 0.5f});
        in.constant(kBlock, {9, 9, 9, 9}).switchedOff(16, kBlock);
        if (tapASwitchedOff)
            in.switchedOff(2, kBlock);
        else
            in.constant(kBlock, {0.01f, 0.02f});
        in.constant(kBlock, {0.03f, 0.04f});
        return in;
    };
    // Two levels per source, in source order. A constant signal's root mean square is its own
    // value, the mono microphone shows the same level twice, and sources without a buffer keep
    // their place with zeros.
    const std::vector<float> meters{0.1f, 0.1f, 0, 0, 0.2f,  0.3f,  0,     0,
                                    0.4f, 0.5f, 0, 0, 0.01f, 0.02f, 0.03f, 0.04f};
    const struct {
        const char* what;
        bool tapASwitchedOff;
        std::vector<float> gains;
        float bus0L, bus0R, bus1L, bus1R;
        std::vector<float> meters;
    } cases[] = {
        {"taps from the end, mono doubled, only a device's first stream",
         false,
         {},
         0.5f,
         0.6f,
         0.24f,
         0.36f,
         meters},
        {"a gain prefix scales each channel; meters stay before the gains",
         false,
         {2, 0.5f, 1, 1, 0, 1, 1, 1, 1, 3, 1, 1, 0.5f, 0.5f},
         0.2f + 0.4f,
         0.05f + 1.5f,
         0.005f + 0.03f,
         0.3f + 0.01f + 0.04f,
         meters},
        {"a longer gain list is cut", false, std::vector<float>(40, 2.0f), 1.0f, 1.2f, 0.48f, 0.72f, meters},
        {"a switched-off stream is silent",
         true,
         {},
         0.5f,
         0.6f,
         0.23f,
         0.34f,
         {0.1f, 0.1f, 0, 0, 0.2f, 0.3f, 0, 0, 0.4f, 0.5f, 0, 0, 0, 0, 0.03f, 0.04f}},
    };
    for (const auto& c : cases) {
        // Seven bus entries serve eight sources. The expected sums put TAP-B, which has no entry,
        // on bus 1 as well: 0.2 + 0.01 + 0.03 = 0.24 on the left.
        auto bridge = makeBridge(devices, {"TAP-A", "TAP-B"}, {0, 0, 1, 0, 0, 0, 1}, 2);
        // The bridge expects one buffer each from "mic" and "duo", two from "multi" and two taps.
        // The callback brings seven, because the clock's stream sits between devices and taps,
        // which is why the taps are counted from the end.
        EXPECT_EQ(bridge->expectedLayout(), "geräte-buffers 4 · taps 2");
        if (!c.gains.empty()) bridge->setGains(c.gains);
        InputList in = standardList(c.tapASwitchedOff);
        // A second block is needed because the reader's first 64 frames are a fade-in, and the
        // checks below cover each frame of the returned block.
        const auto out = run(*bridge, in, 2, 2);
        EXPECT_THAT(out[0].left, ::testing::Each(FloatNear(c.bus0L, 1e-6f))) << c.what;
        EXPECT_THAT(out[0].right, ::testing::Each(FloatNear(c.bus0R, 1e-6f))) << c.what;
        EXPECT_THAT(out[1].left, ::testing::Each(FloatNear(c.bus1L, 1e-6f))) << c.what;
        EXPECT_THAT(out[1].right, ::testing::Each(FloatNear(c.bus1R, 1e-6f))) << c.what;
        EXPECT_THAT(bridge->sourceLevels(), Pointwise(FloatNear(1e-6f), c.meters)) << c.what;
        EXPECT_THAT(bridge->debugState(), ::testing::HasSubstr("capBuf=7 capFrames=512")) << c.what;
    }
}

TEST_F(InputBridgeCaptureTest, AShortBufferIsPaddedWithZeros) {
    auto bridge = makeBridge({"mic", "duo"}, {}, {0, 0}, 1);
    InputList in;
    in.constant(kBlock / 2, {0.5f}).constant(kBlock, {0.25f, 0.125f});
    const auto out = run(*bridge, in, 2, 1);
    for (std::int64_t f = 0; f < kBlock; ++f) {
        const float mic = f < kBlock / 2 ? 0.5f : 0.0f;
        ASSERT_FLOAT_EQ(out[0].left[f], mic + 0.25f) << f;
        ASSERT_FLOAT_EQ(out[0].right[f], mic + 0.125f) << f;
    }
    // The padding counts towards the level: 0.5 over half the block gives sqrt(0.25 / 2), about
    // 0.354, rather than 0.5.
    EXPECT_THAT(bridge->sourceLevels(),
                Pointwise(FloatNear(1e-6f), {0.5f / std::sqrt(2.0f), 0.5f / std::sqrt(2.0f), 0.25f, 0.125f}));
}

TEST_F(InputBridgeCaptureTest, CallbacksWithoutBuffersOrFramesOnlyCount) {
    auto bridge = makeBridge({"mic"}, {}, {0}, 1);
    InputList none;
    bridge->captureForTesting(none.list());
    // A list without buffers reports -1 frames, while a buffer without frames reports 0, so the
    // debug text tells the two apart. Both count as calls, but the ring stays put and no levels
    // are published.
    EXPECT_THAT(bridge->debugState(), ::testing::HasSubstr("cap=1 capBuf=0 capFrames=-1"));
    InputList empty;
    empty.constant(0, {0.5f});
    bridge->captureForTesting(empty.list());
    EXPECT_THAT(bridge->debugState(), ::testing::HasSubstr("cap=2 capBuf=1 capFrames=0"));
    EXPECT_EQ(bridge->captureCallCount(), 2);
    EXPECT_EQ(bridge->ringProgress(), (InputBridge::RingProgress{0, 0}));
    EXPECT_TRUE(bridge->sourceLevels().empty());

    // Two callbacks of 512 frames advance the writer by 1024 in every bus.
    InputList block;
    block.constant(kBlock, {0.5f});
    bridge->captureForTesting(block.list());
    bridge->captureForTesting(block.list());
    EXPECT_EQ(bridge->ringProgress().written, 2 * kBlock);
}

// Source 0 ("mic", constant 0.5, gain 0) controls; source 1 ("duo", constant 0.2) is measured after
// about one second, when every smoother has settled.
TEST_F(InputBridgeCaptureTest, DucksByAnotherSourceAndByTheDuckBus) {
    // A slot's number is its bit in the mask: 0x28 selects slots 3 and 5, and the smaller gain,
    // 0.25, wins. Slot 7 lies above 1 to show that the bus can only lower a level.
    duckBus.set(3, 0.5f);
    duckBus.set(5, 0.25f);
    duckBus.set(7, 1.2f);
    using Duck = InputBridge::DuckSetting;
    const struct {
        const char* what;
        Duck duck;
        float factor;
    } cases[] = {
        {"over the threshold: down to the floor", {0, 0.05f, 0.1f, 0}, 0.1f},
        {"under the threshold: no ducking", {0, 0.6f, 0.1f, 0}, 1.0f},
        {"a floor of 1 never ducks", {0, 0.05f, 1.0f, 0}, 1.0f},
        {"no control never ducks", {-1, 0.05f, 0.1f, 0}, 1.0f},
        {"a control beyond the sources never ducks", {2, 0.05f, 0.1f, 0}, 1.0f},
        {"a duck-bus slot", {-1, 0.05f, 1.0f, 1ull << 3}, 0.5f},
        {"the strongest of two slots", {-1, 0.05f, 1.0f, 0x28}, 0.25f},
        {"a slot above unity does not raise", {-1, 0.05f, 1.0f, 1ull << 7}, 1.0f},
        {"floor and slot multiply", {0, 0.05f, 0.5f, 1ull << 3}, 0.25f},
    };
    for (const auto& c : cases) {
        auto bridge = makeBridge({"mic", "duo"}, {}, {0, 0}, 1);
        // Muting the microphone leaves only "duo" on the bus, so its level can be read directly.
        // The microphone still controls the ducking, because envelopes are taken before the gains.
        bridge->setGains({0, 0, 1, 1});
        bridge->setDucks({Duck{}, c.duck});
        InputList in;
        in.constant(kBlock, {0.5f}).constant(kBlock, {0.2f, 0.2f});
        // A hundred blocks are 51200 frames, a little over a second, which is more than three
        // times the slowest ducking constant of 300 ms.
        const auto out = run(*bridge, in, 100, 1);
        EXPECT_NEAR(out[0].left.back(), 0.2f * c.factor, 1e-4) << c.what;
        EXPECT_NEAR(out[0].right.back(), 0.2f * c.factor, 1e-4) << c.what;
        // The meters show the input before any ducking.
        EXPECT_NEAR(bridge->sourceLevels()[2], 0.2f, 1e-6) << c.what;
    }
}

// A sample that is not a number, or infinite, is heard as silence: the microphone's envelope, and the
// ducking and levelling that follow it, carry on as after a quiet sample.
TEST_F(InputBridgeCaptureTest, ANonFiniteSampleNeverStopsTheEnvelopeTheDuckingOrTheLevelling) {
    using Duck = InputBridge::DuckSetting;
    const struct {
        const char* what;
        float bad;
        float micAfter;    // what the microphone carries afterwards
        float micOut;      // its level once levelled
        float duoFactor;   // how far the other source is ducked
    } cases[] = {
        {"not a number, then speech: levelled and ducking", std::nanf(""), 0.5f, 0.3f, 0.1f},
        {"infinity, then silence: nothing ducked", INFINITY, 0.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        auto bridge = makeBridge({"mic", "duo"}, {}, {0, 1}, 2);
        bridge->setDucks({Duck{}, Duck{0, 0.05f, 0.1f, 0}});
        // Only the microphone has a levelling entry; "duo" has none and is expected to keep its
        // level apart from the ducking.
        bridge->setAGC({{true, 0.3f}});
        InputList bad;
        bad.stream(1, kBlock, [&c](std::uint32_t, std::int64_t f) { return f == 100 ? c.bad : 0.0f; })
            .constant(kBlock, {0.2f, 0.2f});
        // The bad sample gets a block of its own. In a recursive envelope a NaN or an infinity
        // would stay for good, so the clean blocks that follow show whether it got in. They run
        // for about two seconds, long enough for levelling and ducking to settle.
        run(*bridge, bad, 1, 2);
        InputList after;
        after.constant(kBlock, {c.micAfter}).constant(kBlock, {0.2f, 0.2f});
        const auto out = run(*bridge, after, 200, 2);
        EXPECT_NEAR(out[0].left.back(), c.micOut, 0.01f) << c.what;
        EXPECT_NEAR(out[1].left.back(), 0.2f * c.duoFactor, 1e-3f) << c.what;
        for (float level : bridge->sourceLevels()) EXPECT_TRUE(std::isfinite(level)) << c.what;
    }
}

TEST_F(InputBridgeCaptureTest, LevellingAimsAtTheTargetWithinItsGateAndLimits) {
    // Traced through the limits: 0.3 / 0.5 gives a gain of 0.6, 0.1 / 0.9 stops at 0.25, and 0.9 /
    // 0.05 would be 18 but stops at 4. An input of 0.025 lies under the gate of 0.03, so its gain
    // stays at the initial 1.
    const struct {
        const char* what;
        bool enabled;
        float input, target;
        int seconds;
        float output;
    } cases[] = {
        {"a loud source comes down to the target", true, 0.5f, 0.3f, 2, 0.3f},
        {"at or below the gate the gain holds", true, 0.025f, 0.3f, 2, 0.025f},
        {"the gain never drops below 0.25", true, 0.9f, 0.1f, 2, 0.9f * 0.25f},
        {"the gain never rises above 4", true, 0.05f, 0.9f, 12, 0.05f * 4},
        {"levelling off leaves the source alone", false, 0.5f, 0.3f, 2, 0.5f},
    };
    for (const auto& c : cases) {
        auto bridge = makeBridge({"mic"}, {}, {0}, 1);
        bridge->setAGC({{c.enabled, c.target}});
        InputList in;
        in.constant(kBlock, {c.input});
        // Gain rises with a constant of 1.5 s, so the case that climbs from 1 to 4 runs 12 s;
        // after 2 s it would only have reached about 3.2. Falling gains settle well within 2 s.
        const auto out = run(*bridge, in, c.seconds * 48000 / kBlock, 1);
        // Near the limit the single-precision smoother's steps fall below the gain's resolution.
        EXPECT_NEAR(out[0].left.back(), c.output, c.output * 5e-3) << c.what;
        // The tolerance above would accept a gain slightly over 4; this check does not.
        EXPECT_LE(out[0].left.back(), c.input * 4.0f) << c.what;
    }
}

TEST_F(InputBridgeCaptureTest, EchoPathTakesTheOpenChannelsOfAStereoMicrophoneAndReplacesBoth) {
    // A stereo microphone with a tone on the left only; the reference (the last buffer) is silent.
    auto tone = [](std::uint32_t c, std::int64_t f) {
        return c == 0 ? 0.3f * static_cast<float>(std::sin(2 * M_PI * 1000 * static_cast<double>(f) / 48000))
                      : 0.0f;
    };
    const struct {
        const char* what;
        // A gain of 0 closes its channel, so it decides which channels go into the canceller: the
        // left, the right, or a mix of both.
        std::vector<float> gains;
        bool leftHeard, rightHeard;
    } cases[] = {
        {"left gain only: the left channel is cleaned and fed to the left output", {1, 0}, true, false},
        {"right gain only: the silent right channel is cleaned and fed to the right output",
         {0, 1},
         false,
         false},
        {"both gains: the mix-down replaces both channels", {1, 1}, true, true},
    };
    for (const auto& c : cases) {
        auto bridge = makeBridge({"duo"}, {}, {0}, 1, InputBridge::EchoReference{0, "REF"});
        ASSERT_TRUE(bridge->isEchoActive());
        bridge->setGains(c.gains);
        InputList in;
        // With a silent reference there is no echo to remove, so the tone should survive the
        // canceller. Its root mean square is about 0.21, and even at half amplitude it stays clear
        // of the 0.05 limit used below.
        in.stream(2, kBlock, tone).switchedOff(16, kBlock).constant(kBlock, {0, 0});
        const auto out = run(*bridge, in, 60, 1);
        EXPECT_EQ(test::rms(out[0].left) > 0.05, c.leftHeard) << c.what << " " << test::rms(out[0].left);
        EXPECT_EQ(test::rms(out[0].right) > 0.05, c.rightHeard) << c.what << " " << test::rms(out[0].right);
        const auto levels = bridge->sourceLevels();
        // Equal levels show that one cleaned signal has replaced both channels, since the raw
        // input has a tone on the left and silence on the right.
        EXPECT_FLOAT_EQ(levels[0], levels[1]) << c.what << ": the meter shows the cleaned mono signal";
        EXPECT_THAT(bridge->echoDebugState(), ::testing::StartsWith("aec[zyklen=60 ")) << c.what;
    }

    // A block beyond the canceller's capacity passes uncleaned and is not counted.
    auto bridge = makeBridge({"duo"}, {}, {0}, 1, InputBridge::EchoReference{0, "REF"});
    InputList big;
    big.stream(2, 9000, tone).switchedOff(16, 9000).constant(9000, {0, 0});
    bridge->captureForTesting(big.list());
    EXPECT_EQ(bridge->echoDebugState(), "aec[zyklen=0 daempfung=0.0dB boxen=-200.0dBFS laufzeit=?]");
    // The levels still differ between left and right, so the block kept its original stereo
    // channels instead of the cleaned mono signal.
    EXPECT_GT(bridge->sourceLevels()[0], 0.2f);
    EXPECT_EQ(bridge->sourceLevels()[1], 0.0f);
}

// The loudspeaker reaches the microphone through a room 200 ms long; nobody tells the canceller.
TEST_F(InputBridgeCaptureTest, EchoDebugTextShowsTheEchoPathDelayTheCancellerFound) {
    auto bridge = makeBridge({"mic"}, {}, {0}, 1, InputBridge::EchoReference{0, "REF"});
    // Until a delay has been found the text shows a question mark in place of a number.
    EXPECT_THAT(bridge->echoDebugState(), HasSubstr(" laufzeit=?]"));
    const auto far = test::farEndTalk(4 * 48000, 11);
    const auto mic = test::EchoRoom(0.2, 16).hear(far);
    // Four seconds divide into exactly 375 blocks, so no tail of the signal is left out. Nothing
    // is rendered, because the debug text and the meters come from the capture side alone.
    for (std::size_t at = 0; at + kBlock <= far.size(); at += kBlock) {
        InputList in;
        in.stream(1, kBlock,
                  [&](std::uint32_t, std::int64_t f) { return mic[at + static_cast<std::size_t>(f)]; })
            .switchedOff(16, kBlock)
            .stream(2, kBlock,
                    [&](std::uint32_t, std::int64_t f) { return far[at + static_cast<std::size_t>(f)]; });
        bridge->captureForTesting(in.list());
    }
    // Where the echo is strongest: the direct sound or a reflection just after it.
    EXPECT_THAT(bridge->echoDebugState(), ContainsRegex(" laufzeit=20[0-5]ms\\]$"));
    // The lower bound rules out a dead capture path, which would otherwise pass as perfect
    // cancellation. The upper bound of 5 % means the last levels lie at least 26 dB below the
    // microphone's average.
    EXPECT_GT(bridge->sourceLevels()[0], 0.0f);
    EXPECT_LT(bridge->sourceLevels()[0], 0.05f * test::rms(mic)) << "the microphone's echo, cleaned";
}

}  // namespace
}  // namespace fw
