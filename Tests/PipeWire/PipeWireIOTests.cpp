// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <array>
#include <atomic>
#include <cmath>
#include <span>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/PipeWireTest.hpp"
#include "PipeWire/ToneMeasure.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::kMicrophone;
using test::kMicrophoneFrequency;
using test::kSpeakersA;
using test::kSpeakersB;

/// What an I/O block saw, written from the data thread without allocating or waiting.
struct Capture {
    // Room for four seconds at 48000 samples a second, 192000 in all, set aside up front so that
    // take() never has to grow it. Once it is full, further samples are dropped, while cycles and
    // gaps go on counting.
    static constexpr std::size_t kCapacity = 48000 * 4;
    std::vector<float> samples = std::vector<float>(kCapacity);
    // Stored with release after the samples are in place and loaded with acquire in settled(), so
    // a reader sees every sample below the index it gets.
    std::atomic<std::size_t> written{0};
    std::atomic<int> cycles{0};
    std::atomic<int> gaps{0};
    std::atomic<std::uint32_t> lastFrames{0};
    // Touched by take() alone, so it needs no atomic. The negative start means no block has come
    // yet and keeps the first one from counting as a gap.
    double nextSampleTime = -1;
    std::atomic<OSStatus> refusedStatus{0};

    /// The first channel of the first input stream.
    void take(const AudioBufferList* input, const AudioTimeStamp* inputTime) {
        // A cycle without input data returns before anything is counted. If the sample time moves
        // on meanwhile, the next block with data counts as a gap.
        if (!input || input->numberBuffers == 0 || !input->buffers[0].data) return;
        const AudioBuffer& buffer = input->buffers[0];
        const std::uint32_t channels = buffer.numberChannels;
        // Samples are interleaved four-byte floats: 2048 bytes in two channels make 2048 / (4 * 2)
        // = 256 frames.
        const std::uint32_t frames = buffer.dataByteSize / (4 * channels);
        // Each block must start where the last one ended: after one at 1000 with 256 frames, only
        // 1256 is no gap.
        if (nextSampleTime >= 0 && inputTime->sampleTime != nextSampleTime) ++gaps;
        nextSampleTime = inputTime->sampleTime + frames;
        const auto* data = static_cast<const float*>(buffer.data);
        std::size_t at = written.load(std::memory_order_relaxed);
        for (std::uint32_t i = 0; i < frames && at < kCapacity; ++i) samples[at++] = data[i * channels];
        written.store(at, std::memory_order_release);
        lastFrames = frames;
        ++cycles;
    }

    /// The second half of what was captured, past the start.
    std::span<const float> settled() const {
        // The count is read once, so the span stays consistent while the data thread goes on
        // writing. With 48001 samples it starts at 24000 and holds 24001, the odd one included.
        const std::size_t n = written.load(std::memory_order_acquire);
        return std::span<const float>(samples).subspan(n / 2, n - n / 2);
    }
};

class PipeWireIO : public test::PipeWireTest {};

// Takes a procedure through create, start, stop and destroy. The block holds the test's locals by
// reference, so the procedure has to be destroyed before they go.
TEST_F(PipeWireIO, AProcedureOnTheMicrophoneRecordsItsToneCycleAfterCycle) {
    const auto microphone = device(kMicrophone);
    ASSERT_TRUE(microphone);
    Capture capture;
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  microphone->id,
                  [&](const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp* inputTime,
                      AudioBufferList*, const AudioTimeStamp*) {
                      capture.take(input, inputTime);
                      // The hardware layer refuses to be called from inside: it would wait on the loop.
                      if (capture.cycles == 1) {
                          // take() has just counted this block, so the query is made from the
                          // first block that carried data. Its status is kept and compared after
                          // the stop, on the test's own thread.
                          PropertyValue value;
                          capture.refusedStatus = HAL::getPropertyData(microphone->id, {HALSelector::name}, value);
                      }
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(microphone->id, proc), HALStatus::noError);
    // One second at 48000 a second, which leaves settled() at least 24000 samples to measure.
    ASSERT_TRUE(waitUntil([&] { return capture.written.load() >= 48000; }));
    EXPECT_TRUE(DeviceRunning::somewhere(microphone->id));
    ASSERT_EQ(HAL::stopDevice(microphone->id, proc), HALStatus::noError);

    // When the stop returns, no cycle calls the block any more.
    const int cyclesAtStop = capture.cycles;
    // Time enough for further cycles to show in the count if the block were still called.
    pump(100ms);
    EXPECT_EQ(capture.cycles.load(), cyclesAtStop);
    EXPECT_GT(test::toneShare(capture.settled(), kMicrophoneFrequency), test::kCleanTone);
    EXPECT_NEAR(test::rms(capture.settled()), test::kMicrophoneLevel,
                test::levelTolerance(test::kMicrophoneLevel));
    EXPECT_EQ(capture.gaps.load(), 0);
    EXPECT_EQ(capture.refusedStatus.load(), HALStatus::illegalOperation);
    EXPECT_EQ(HAL::destroyIOProcID(microphone->id, proc), HALStatus::noError);
    // The first destroy used the id up, so the same id must now be refused as unknown.
    EXPECT_EQ(HAL::destroyIOProcID(microphone->id, proc), HALStatus::badObject);
}

// Unlike the property query in the test above, a stop has to work from inside the block. Its
// result is not looked at there; the count that stays put is the proof.
TEST_F(PipeWireIO, AProcedureThatStopsItsOwnDeviceIsNotCalledAgain) {
    const auto microphone = device(kMicrophone);
    ASSERT_TRUE(microphone);
    std::atomic<int> cycles{0};
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  microphone->id,
                  [&](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList*,
                      const AudioTimeStamp*) {
                      // The block reads the id through a reference, which works because
                      // createIOProcIDWithBlock has filled it in before startDevice lets the first
                      // cycle come.
                      if (++cycles == 3) HAL::stopDevice(microphone->id, proc);
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(microphone->id, proc), HALStatus::noError);
    ASSERT_TRUE(waitUntil([&] { return cycles.load() >= 3; }));
    pump(100ms);
    // The wait accepts three or more, so a fourth call, during the wait or the pause after it,
    // fails here.
    EXPECT_EQ(cycles.load(), 3);
    EXPECT_EQ(HAL::destroyIOProcID(microphone->id, proc), HALStatus::noError);
}

// Checks the routing by giving each speaker another channel and another gain, so swapped devices,
// swapped channels or a wrong level each show up in the recordings.
TEST_F(PipeWireIO, AnAggregateOfAMicrophoneAndTwoSpeakersRunsThemOnOneCycle) {
    test::MonitorRecorder atA(kSpeakersA, 2);
    test::MonitorRecorder atB(kSpeakersB, 2);
    AggregateDevice aggregate(std::vector<std::string>{kMicrophone}, std::vector<std::string>{kSpeakersA, kSpeakersB},
                              {}, std::nullopt, "Test Aggregate", true);
    const AudioObjectID id = aggregate.deviceID();
    EXPECT_THAT(AudioDeviceLister::streamChannels(id, HALScope::input), ElementsAre(2));
    // One stream for each speaker, in the order given to the aggregate. The block relies on it:
    // output buffer 0 is A and buffer 1 is B.
    EXPECT_THAT(AudioDeviceLister::streamChannels(id, HALScope::output), ElementsAre(2, 2));
    // Set before the start; the block's own frame count is compared with it further down.
    ASSERT_TRUE(DeviceBufferSize::set(id, 256));
    EXPECT_EQ(DeviceBufferSize::get(id), 256);

    // The microphone's left channel at half its level to A's left, at a quarter to B's right.
    std::atomic<std::uint32_t> frames{0};
    std::atomic<int> withoutB{0};
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  id,
                  [&](const AudioTimeStamp*, const AudioBufferList* input, const AudioTimeStamp*,
                      AudioBufferList* output, const AudioTimeStamp*) {
                      const AudioBuffer& in = input->buffers[0];
                      const std::uint32_t n = in.dataByteSize / (4 * in.numberChannels);
                      const auto* mic = static_cast<const float*>(in.data);
                      auto* a = static_cast<float*>(output->buffers[0].data);
                      // Null while B's stream is switched off, hence the checks before it is used.
                      auto* b = static_cast<float*>(output->buffers[1].data);
                      for (std::uint32_t i = 0; i < n; ++i) {
                          // The outputs have two interleaved channels, so 2 * i is left and 2 * i
                          // + 1 is right. The other channel of each speaker is not written here,
                          // yet is expected to be silent, so the buffers must arrive zeroed.
                          a[2 * i] = 0.5f * mic[i * in.numberChannels];
                          if (b) b[2 * i + 1] = 0.25f * mic[i * in.numberChannels];
                      }
                      if (!b) ++withoutB;
                      frames = n;
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(id, proc), HALStatus::noError);
    const float sine = test::kMicrophoneLevel;
    // The thresholds lie below the expected 0.5 and 0.25 of the sine, so this only waits for sound
    // to arrive; the exact levels are checked after the pause.
    ASSERT_TRUE(waitUntil([&] { return atA.level(0, 4800) > 0.4f * sine && atB.level(1, 4800) > 0.2f * sine; }));
    // With FW_HOLD set in the environment, whatever its value, the aggregate plays for eight
    // seconds instead of one.
    pump(std::chrono::milliseconds(std::getenv("FW_HOLD") ? 8000 : 1000));
    EXPECT_NEAR(atA.level(0), 0.5f * sine, test::levelTolerance(0.5f * sine));
    EXPECT_LT(atA.level(1), 1e-4f);
    EXPECT_LT(atB.level(0), 1e-4f);
    EXPECT_NEAR(atB.level(1), 0.25f * sine, test::levelTolerance(0.25f * sine));
    EXPECT_GT(atA.toneShare(0, kMicrophoneFrequency), test::kCleanTone);
    EXPECT_GT(atB.toneShare(1, kMicrophoneFrequency), test::kCleanTone);
    EXPECT_EQ(frames.load(), 256u);
    EXPECT_TRUE(DeviceRunning::somewhere(id));
    // Must be checked before the stream is switched off, as the count rises from then on.
    EXPECT_EQ(withoutB.load(), 0);

    // B's stream switched off: the procedure gets no buffer for it, B falls silent and A plays on.
    const IOProcStreamUsage usage{proc, {true, false}};
    ASSERT_EQ(HAL::setPropertyData(id, {HALSelector::ioProcStreamUsage, HALScope::output, HALElement::main}, usage),
              HALStatus::noError);
    // Waits for both sides of the change: the block has met a null buffer, and the silence has
    // reached B's recorder.
    ASSERT_TRUE(waitUntil([&] { return withoutB > 0 && atB.level(1, 4800) < 1e-4f; }));
    EXPECT_NEAR(atA.level(0, 4800), 0.5f * sine, test::levelTolerance(0.5f * sine));
    EXPECT_EQ(HAL::stopDevice(id, proc), HALStatus::noError);
    EXPECT_EQ(HAL::destroyIOProcID(id, proc), HALStatus::noError);
}

}  // namespace
}  // namespace fw
