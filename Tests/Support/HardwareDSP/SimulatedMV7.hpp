// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "FerrowaveCore/HardwareDSP/MV7Protocol.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Codec.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "HID/SimulatedHID.hpp"
#include "Support/HardwareDSP/ScriptedMV7.hpp"

namespace fw::test {

/// A HID interface of an MV7 on USB port `port` ("1-3.2"), where the kernel puts its hidraw node.
inline HIDDeviceInfo mv7HIDInterface(const std::string& path, const std::string& port = "1-3.2",
                                     std::int64_t usagePage = MV7Protocol::vendorUsagePage,
                                     std::int64_t productID = MV7Protocol::productID) {
    const std::string bus = port.substr(0, port.find('-'));
    const std::string node = path.substr(path.rfind('/') + 1);
    return HIDDeviceInfo{.path = path,
                         .vendorID = MV7Protocol::vendorID,
                         .productID = productID,
                         .primaryUsagePage = usagePage,
                         .maxInputReportSize = 64,
                         .maxOutputReportSize = 64,
                         .serialNumber = "MV7-" + port,
                         .product = "Shure MV7",
                         .manufacturer = "Shure Inc",
                         .sysfsPath = "/devices/pci0000:00/0000:00:14.0/usb" + bus + "/" + port + "/" + port +
                                      ":1.3/0003:14ED:1012.0005/hidraw/" + node,
                         .registryEntryID = 0xF000};
}

/// A scripted MV7 on the simulated HID layer: it answers every output report `replyDelay` later, as the
/// microphone does over USB.
class SimulatedMV7 {
public:
    explicit SimulatedMV7(std::string port = "1-3.2", std::string path = "/dev/hidraw3")
        : info(mv7HIDInterface(path, port)) {}

    HIDDeviceInfo info;
    std::shared_ptr<ScriptedMV7> microphone = std::make_shared<ScriptedMV7>();
    std::chrono::nanoseconds replyDelay = std::chrono::milliseconds(5);

    void plugIn() {
        SimulatedHID::shared().attach(
            info, [microphone = microphone, queue = queue_, path = info.path, delay = replyDelay](auto report) {
                const auto lines = ShureMV7Codec::lines(report);
                if (lines.empty()) return;
                const auto reply = ScriptedMV7::reports(microphone->respond(lines.front()));
                queue->asyncAfter(delay, [path, reply] {
                    for (const auto& bytes : reply) SimulatedHID::shared().sendInputReport(path, bytes);
                });
            });
    }

    void unplug() { SimulatedHID::shared().detach(info.path); }

    /// Sends lines on the microphone's own account (a knob turned on the device).
    void report(const std::vector<std::string>& lines) {
        for (const auto& bytes : ScriptedMV7::reports(lines)) SimulatedHID::shared().sendInputReport(info.path, bytes);
    }

private:
    std::shared_ptr<DispatchQueue> queue_ = std::make_shared<DispatchQueue>("test.mv7");
};

}  // namespace fw::test
