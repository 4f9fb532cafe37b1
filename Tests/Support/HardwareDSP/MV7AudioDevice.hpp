// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

#include "CoreAudio/SimulatedHardware.hpp"

namespace fw::test {

/// The audio input of an MV7 on USB port `port` ("1-3.2": bus 1, port 3, port 2 of the hub behind it),
/// where the kernel puts its sound card.
inline SimulatedDeviceSpec mv7AudioInput(std::string uid, const std::string& port = "1-3.2",
                                         std::string name = "Shure MV7") {
    SimulatedDeviceSpec device;
    device.uid = std::move(uid);
    device.name = std::move(name);
    device.transport = HALTransport::usb;
    device.inputStreams = {1};
    const std::string bus = port.substr(0, port.find('-'));
    device.sysfsPath = "/devices/pci0000:00/0000:00:14.0/usb" + bus + "/" + port + "/" + port + ":1.0/sound/card2";
    return device;
}

}  // namespace fw::test
