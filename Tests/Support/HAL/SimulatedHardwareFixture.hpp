// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <gtest/gtest.h>

#include "CoreAudio/SimulatedHardware.hpp"

namespace fw::test {

/// A test on an empty simulated system (no devices, no driver), reset again afterwards.
class SimulatedHardwareTest : public ::testing::Test {
protected:
    SimulatedHardwareTest() { hardware.reset(); }
    ~SimulatedHardwareTest() override { hardware.reset(); }

    /// Adds a device and returns its object id.
    AudioObjectID addDevice(const SimulatedDeviceSpec& spec) { return hardware.addDevice(spec); }

    static SimulatedDeviceSpec outputDevice(std::string uid, std::uint32_t channels = 2) {
        SimulatedDeviceSpec spec;
        spec.name = uid;
        spec.uid = std::move(uid);
        spec.outputStreams = {channels};
        return spec;
    }

    static SimulatedDeviceSpec inputDevice(std::string uid, std::uint32_t channels = 1) {
        SimulatedDeviceSpec spec;
        spec.name = uid;
        spec.uid = std::move(uid);
        spec.inputStreams = {channels};
        return spec;
    }

    SimulatedHardware& hardware = SimulatedHardware::shared();
};

}  // namespace fw::test
