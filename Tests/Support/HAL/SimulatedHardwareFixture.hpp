// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <gtest/gtest.h>

#include <numbers>
#include <string>

#include "CoreAudio/SimulatedHardware.hpp"

namespace fw::test {

/// A test on an empty simulated system (no devices, no driver), reset again afterwards. A test fails
/// when the code under test called the hardware layer from inside an I/O block.
class SimulatedHardwareTest : public ::testing::Test {
protected:
    SimulatedHardwareTest() { hardware.reset(); }
    ~SimulatedHardwareTest() override {
        expectNoCallsFromIOBlocks();
        hardware.reset();
    }

    /// A real device would deadlock or glitch on a hardware-layer call from its I/O thread; the
    /// simulation refuses such calls and remembers them.
    static void expectNoCallsFromIOBlocks() {
        std::string calls;
        for (const std::string& call : SimulatedHardware::shared().callsFromIOBlocks())
            calls += (calls.empty() ? "" : ", ") + call;
        EXPECT_TRUE(calls.empty()) << "hardware-layer calls from inside an I/O block: " << calls;
    }

    /// The level of the half-scale sine most tests play into a microphone.
    static constexpr float kSineRMS = 0.5f / std::numbers::sqrt2_v<float>;

    /// Adds a device and returns its object id.
    AudioObjectID addDevice(const SimulatedDeviceSpec& device) { return hardware.addDevice(device); }

    static SimulatedDeviceSpec outputDevice(std::string uid, std::uint32_t channels = 2) {
        SimulatedDeviceSpec device;
        device.name = uid;
        device.uid = std::move(uid);
        device.outputStreams = {channels};
        return device;
    }

    static SimulatedDeviceSpec inputDevice(std::string uid, std::uint32_t channels = 1) {
        SimulatedDeviceSpec device;
        device.name = uid;
        device.uid = std::move(uid);
        device.inputStreams = {channels};
        return device;
    }

    /// Starts a program that plays `signal` ("org.example.player<pid>"); returns its process object.
    AudioObjectID startPlayingProgram(std::int32_t pid, SimulatedSignal signal) {
        SimulatedProcessSpec process;
        process.pid = pid;
        process.bundleID = "org.example.player" + std::to_string(pid);
        process.signal = std::move(signal);
        process.playing = true;
        return hardware.startProcess(process);
    }

    SimulatedHardware& hardware = SimulatedHardware::shared();
};

}  // namespace fw::test
