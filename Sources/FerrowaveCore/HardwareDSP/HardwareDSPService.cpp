// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/HardwareDSPService.hpp"

#include <vector>

#include "FerrowaveCore/HardwareDSP/HIDReportTransport.hpp"
#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"
#include "FerrowaveCore/HardwareDSP/USBLocation.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {

HardwareDSPService::HardwareDSPService() : transports_(hidTransports()) {}

HardwareDSPService::HardwareDSPService(TransportFactory transports) : transports_(std::move(transports)) {}

HardwareDSPService::TransportFactory HardwareDSPService::hidTransports() {
    return [](const HIDDeviceMatch& match) { return HIDReportTransport::make(match); };
}

// Never destroyed: a controller let go during exit would stop its transport on a new thread while the
// HID layer it uses is being torn down beside it.
HardwareDSPService& HardwareDSPService::shared() {
    static HardwareDSPService* const service = new HardwareDSPService;
    return *service;
}

HardwareDSPService& HardwareDSPService::none() {
    static HardwareDSPService* const service = new HardwareDSPService{TransportFactory{}};
    return *service;
}

std::shared_ptr<ShureMV7Controller> HardwareDSPService::controller(const AudioDevice& device) {
    if (!transports_ || !localizedCaseInsensitiveContains(device.name, "Shure MV7")) return nullptr;
    const auto path = AudioDeviceLister::sysfsPath(device.id);
    const auto location = path ? USBLocation::locationID(*path) : std::nullopt;
    if (!location) return nullptr;
    auto& controller = mv7Controllers_[*location];
    if (!controller) {
        const HIDDeviceMatch match{.vendorID = MV7Protocol::vendorID,
                                   .productID = MV7Protocol::productID,
                                   .minimumPrimaryUsagePage = MV7Protocol::vendorUsagePage,
                                   .locationID = location};
        controller = std::make_shared<ShureMV7Controller>(transports_(match), connectionTimeout,
                                                          writeConfirmationTimeout);
    }
    return controller;
}

void HardwareDSPService::shutdown() {
    // Out of the map first: a controller's observers may look the service up while it disconnects.
    std::vector<std::shared_ptr<ShureMV7Controller>> controllers;
    for (auto& [location, controller] : mv7Controllers_) controllers.push_back(std::move(controller));
    mv7Controllers_.clear();
    for (const auto& controller : controllers) controller->disconnect();
}

void HardwareDSPService::setTransportFactory(TransportFactory transports) { transports_ = std::move(transports); }

}  // namespace fw
