// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace fw {

/// One HID interface as the system lists it.
struct HIDDeviceInfo {
    /// The device node ("/dev/hidraw3"); names this attachment of the device.
    std::string path;
    std::int64_t vendorID = 0;
    std::int64_t productID = 0;
    std::int64_t primaryUsagePage = 0;
    /// Largest reports in bytes; 0 when the system does not say.
    std::int64_t maxInputReportSize = 0;
    std::int64_t maxOutputReportSize = 0;
    std::optional<std::string> serialNumber;
    std::optional<std::string> product;
    std::optional<std::string> manufacturer;
    /// The kernel's path of the node ("/devices/…/usb1/1-3/1-3.2/1-3.2:1.3/…/hidraw/hidraw3"), which
    /// tells the USB port; empty when unknown.
    std::string sysfsPath;
    /// A number the system gives this node while it exists (its device number).
    std::optional<std::uint64_t> registryEntryID;

    friend bool operator==(const HIDDeviceInfo&, const HIDDeviceInfo&) = default;
};

}  // namespace fw
