// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CoreAudio/SimulatedHardware.hpp"

namespace fw::test {

/// A test on an empty simulated system (no devices, no driver), reset again afterwards.
class SimulatedHardwareTest : public ::testing::Test {
protected:
    SimulatedHardwareTest() { hardware.reset(); }
    ~SimulatedHardwareTest() override { hardware.reset(); }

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
    AudioObjectID startPlayingProgram(std::int32_t pid, Signal signal) {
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
