// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <atomic>
#include <cmath>

#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/CaptureBlock.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Ducking/DuckSidechain.hpp"
#include "RealTime/RealTimeTest.hpp"

namespace fw {
namespace {

/// A second procedure on a device that counts the device's cycles, for as long as it lives.
class CycleCounter {
public:
    explicit CycleCounter(AudioObjectID device) : device_(device) {
        HAL::createIOProcIDWithBlock(
            device_, captureBlock([this](const AudioBufferList&) { cycles_.fetch_add(1); }), proc_);
        HAL::startDevice(device_, proc_);
    }
    ~CycleCounter() { HAL::destroyIOProcID(device_, proc_); }

    int cycles() const noexcept { return cycles_.load(); }

private:
    AudioObjectID device_;
    AudioDeviceIOProcID proc_ = 0;
    std::atomic<int> cycles_{0};
};

class DuckSidechainRealTimeTest : public test::RealTimeTest {
protected:
    /// Waits for `more` cycles of the counter's device; false when they do not come.
    static bool waitForCycles(const CycleCounter& counter, int more) {
        const int until = counter.cycles() + more;
        return waitUntil([&] { return counter.cycles() >= until; });
    }

    DuckBus bus;
};

// The microphone's cycles run on its own I/O thread while the main thread changes the parameters and
// stops the sidechain: the parameters cross soundly, and no cycle writes the slot after stop() has put
// it back.
TEST_F(DuckSidechainRealTimeTest, ParametersCrossToTheMicrophonesThreadAndNoCycleWritesAfterStop) {
    SimulatedDeviceSpec mic = inputDevice("mic");
    mic.bufferFrameSize = 64;
    const AudioObjectID micID = addDevice(mic);
    hardware.setInputSignal("mic", SimulatedSignal::sine(300, 0.3f));
    CycleCounter counter(micID);
    const DuckSidechain::Params voiceRule{std::pow(10.0f, -32.0f / 20), std::pow(10.0f, -18.0f / 20), 20,
                                          400};

    auto sidechain = DuckSidechain::create("mic", 8, voiceRule, bus);
    ASSERT_TRUE(sidechain && sidechain->start());
    for (int round = 0; round < 50; ++round) {
        // A threshold over the tone and one under it, with times that move the slot within a cycle.
        sidechain->update({round % 2 ? 0.9f : voiceRule.thresholdLinear, voiceRule.floorGain, 1, 1});
        ASSERT_TRUE(waitForCycles(counter, 2));
    }
    sidechain->update(voiceRule);
    ASSERT_TRUE(waitForCycles(counter, 30));
    EXPECT_LT(bus.gain(8), 0.5f);

    sidechain->stop();
    EXPECT_EQ(bus.gain(8), 1.0f);
    ASSERT_TRUE(waitForCycles(counter, 20));
    EXPECT_EQ(bus.gain(8), 1.0f);
}

}  // namespace
}  // namespace fw
