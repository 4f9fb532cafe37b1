// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/HardwareDSPRegistry.hpp"

#include <map>
#include <string>

namespace fw::HardwareDSPRegistry {
namespace {

std::map<std::string, std::shared_ptr<ShureMV7Controller>>& controllers() {
    static std::map<std::string, std::shared_ptr<ShureMV7Controller>> byUID;
    return byUID;
}

}  // namespace

std::shared_ptr<ShureMV7Controller> controller(const AudioDevice& device) {
    // The microphone's DSP is reached over its own USB connection, which the device's uid names.
    if (device.transportType != HALTransport::usb || device.name.find("Shure MV7") == std::string::npos)
        return nullptr;
    auto& controller = controllers()[device.uid];
    if (!controller) controller = std::make_shared<ShureMV7Controller>();
    return controller;
}

void forgetControllers() { controllers().clear(); }

}  // namespace fw::HardwareDSPRegistry
