// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "CoreAudio/HAL.hpp"
#include "Foundation/VirtualTime.hpp"
#include "SimulatedIOTest.hpp"
#include "Support/AllocationCounter.hpp"

// The simulated devices as the running program has them: each on an I/O thread of its own, on the
// machine's clock, while the test thread changes the hardware. These tests wait for cycles (bounded,
// so that a fault fails instead of hanging) and are the ones to run under the sanitizers.

namespace fw {
namespace {

using namespace std::chrono_literals;

class MachineClockTest : public test::SimulatedIOTest {
protected:
    MachineClockTest() {
        VirtualTime::deactivate();
        hardware.reset();
    }

    /// A 48 kHz device with short buffers, so that the test sees many cycles quickly.
    static SimulatedDeviceSpec quick(SimulatedDeviceSpec device) {
        device.bufferFrameSize = 64;
        return device;
    }
};

/// Counts calls of an I/O block; the test thread waits for a number of them.
class CallCounter {
public:
    void tick() {
        std::lock_guard lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    int count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    bool waitFor(int calls) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 10s, [&] { return count_ >= calls; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

HAL::AudioDeviceIOBlock calling(std::function<void()> body) {
    return [body = std::move(body)](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                                    AudioBufferList*, const AudioTimeStamp*) { body(); };
}

TEST_F(MachineClockTest, AProcedureThatStopsItsOwnDeviceEndsTheDeviceThreadCleanly) {
    const AudioObjectID mic = addDevice(quick(inputDevice("mic")));
    CallCounter calls;
    AudioDeviceIOProcID proc = 0;
    std::atomic<OSStatus> stopStatus{-1};
    ASSERT_EQ(HAL::createIOProcIDWithBlock(mic, calling([&] {
                                               if (calls.count() == 2)
                                                   stopStatus = HAL::stopDevice(mic, proc);
                                               calls.tick();
                                           }),
                                           proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(mic, proc), HALStatus::noError);
    ASSERT_TRUE(calls.waitFor(3));
    EXPECT_EQ(stopStatus.load(), HALStatus::noError);

    // Any call of the hardware layer lets go of the stopped device thread; the device is idle.
    std::uint32_t running = 1;
    ASSERT_EQ(HAL::getProperty(mic, {HALSelector::deviceIsRunningSomewhere}, running), HALStatus::noError);
    EXPECT_EQ(running, 0u);
    EXPECT_EQ(calls.count(), 3);

    // And it starts again.
    ASSERT_EQ(HAL::startDevice(mic, proc), HALStatus::noError);
    ASSERT_TRUE(calls.waitFor(6));
    ASSERT_EQ(HAL::destroyIOProcID(mic, proc), HALStatus::noError);
}

TEST_F(MachineClockTest, CyclesAllocateNothing) {
    addDevice(quick(inputDevice("mic", 2)));
    addDevice(quick(outputDevice("speakers")));
    SimulatedDeviceSpec headset = quick(outputDevice("headset-44k"));
    headset.inputStreams = {1};
    headset.sampleRate = 44100;
    addDevice(headset);
    hardware.setInputSignal("headset-44k", SimulatedSignal::noise(0.25f));
    hardware.setDefaultOutputDevice("speakers");
    hardware.installDriver(
        "1.0", PlistValue(PlistDictionary{
                   {"devices", PlistArray{PlistDictionary{{"uid", "FW-A"}, {"name", "Patch"}}}}}));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    const AudioObjectID player = startPlayingProgram(4242, SimulatedSignal::sine(440, 0.25f));
    const std::string tap = makeTap(HAL::ProcessTapDescription::stereoMixdown({player}));
    const AudioObjectID aggregate =
        makeAggregate({{"uid", "agg"},
                       {"name", "Alles"},
                       {"master", "mic"},
                       {"subdevices", subdevices({"mic", "speakers", "FW-A", "headset-44k"})},
                       {"taps", PlistArray{PlistDictionary{{"uid", tap}, {"drift", true}}}}});

    // Whatever the first cycles set up, from then on a whole cycle (capture, resampling, the procedure,
    // playing the output, the programs, waiting for the next deadline) allocates nothing. The counter
    // counts on the device's thread, from the fifth call of the block to the last.
    constexpr int kWarmUp = 4;
    constexpr int kCycles = 48;
    std::optional<test::AllocationCounter> counter;
    std::size_t allocations = 0;
    CallCounter calls;
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  aggregate,
                  [&](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                      AudioBufferList* out, const AudioTimeStamp*) {
                      const int call = calls.count();
                      if (call == kWarmUp) counter.emplace();
                      if (call == kCycles) {
                          allocations = counter->count();
                          counter.reset();
                      }
                      for (std::uint32_t k = 0; k < out->numberBuffers; ++k) {
                          auto* samples = static_cast<float*>(out->buffers[k].data);
                          for (std::uint32_t i = 0; i < out->buffers[k].dataByteSize / 4; ++i)
                              samples[i] = 0.125f;
                      }
                      calls.tick();
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(aggregate, proc), HALStatus::noError);
    ASSERT_TRUE(calls.waitFor(kCycles + 1));
    ASSERT_EQ(HAL::destroyIOProcID(aggregate, proc), HALStatus::noError);
    EXPECT_EQ(allocations, 0u) << "in " << kCycles - kWarmUp << " cycles";
}

TEST_F(MachineClockTest, TheHardwareChangesWhileDevicesRun) {
    addDevice(quick(inputDevice("mic", 2)));
    addDevice(quick(outputDevice("speakers")));
    hardware.installDriver(
        "1.0", PlistValue(PlistDictionary{
                   {"devices", PlistArray{PlistDictionary{{"uid", "FW-A"}, {"name", "Patch"}}}}}));
    hardware.setInputSignal("mic", SimulatedSignal::noise(0.5f));
    const std::string tap = makeTap(HAL::ProcessTapDescription::stereoGlobalTap({}));
    const AudioObjectID aggregate =
        makeAggregate({{"uid", "agg"},
                       {"name", "Alles"},
                       {"master", "mic"},
                       {"subdevices", subdevices({"mic", "usb", "speakers", "FW-A"})}});

    CallCounter steady;
    AudioDeviceIOProcID steadyProc = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(aggregate, calling([&] { steady.tick(); }), steadyProc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(aggregate, steadyProc), HALStatus::noError);

    std::atomic<int> callsAfterDestroy{0};
    for (int round = 0; round < 24; ++round) {
        // A procedure comes and goes; once destroyIOProcID has returned, its block is never called again.
        auto destroyed = std::make_shared<std::atomic<bool>>(false);
        CallCounter transient;
        AudioDeviceIOProcID proc = 0;
        ASSERT_EQ(HAL::createIOProcIDWithBlock(aggregate, calling([&, destroyed] {
                                                   if (destroyed->load()) ++callsAfterDestroy;
                                                   transient.tick();
                                               }),
                                               proc),
                  HALStatus::noError);
        ASSERT_EQ(HAL::startDevice(aggregate, proc), HALStatus::noError);

        // The device's make-up changes under it: sub-devices, taps, buffer sizes and stream usage.
        if (round % 2 == 0)
            hardware.addDevice(quick(inputDevice("usb", 1)));
        else
            hardware.removeDevice("usb");
        ASSERT_EQ(
            HAL::setPropertyData(aggregate, {HALSelector::aggregateTapList},
                                 round % 3 == 0 ? std::vector<std::string>{tap} : std::vector<std::string>{}),
            HALStatus::noError);
        ASSERT_EQ(HAL::setPropertyData(aggregate, {HALSelector::bufferFrameSize},
                                       std::uint32_t(round % 2 ? 64 : 96)),
                  HALStatus::noError);
        ASSERT_EQ(HAL::setPropertyData(aggregate, {HALSelector::ioProcStreamUsage, HALScope::input},
                                       IOProcStreamUsage{proc, {round % 2 == 0, true}}),
                  HALStatus::noError);
        ASSERT_TRUE(transient.waitFor(2)) << "round " << round;

        ASSERT_EQ(HAL::stopDevice(aggregate, proc), HALStatus::noError);
        ASSERT_EQ(HAL::destroyIOProcID(aggregate, proc), HALStatus::noError);
        destroyed->store(true);
    }
    const int before = steady.count();
    ASSERT_TRUE(steady.waitFor(before + 2));
    EXPECT_EQ(callsAfterDestroy.load(), 0);

    // Unplugging the aggregate's master while it runs leaves it running on what remains.
    hardware.removeDevice("mic");
    ASSERT_TRUE(steady.waitFor(steady.count() + 2));
    ASSERT_EQ(HAL::destroyAggregateDevice(aggregate), HALStatus::noError);
}

}  // namespace
}  // namespace fw
