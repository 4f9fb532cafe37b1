// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "HID/HIDConnection.hpp"
#include "HID/HIDDeviceInfo.hpp"
#include "HID/HIDWatch.hpp"
#include "HID/IOReturn.hpp"

namespace fw {

/// The HID devices of the system: listing, watching and opening them. On Linux hidapi over hidraw, with
/// the kernel's device events for hot-plug; tests install a simulated system.
/// Thread: any.
class HIDSystem {
public:
    struct ConnectionCallbacks {
        /// One input report, exactly the bytes read.
        std::function<void(std::vector<std::uint8_t>)> report;
        /// Reading failed; the device is probably gone.
        std::function<void(IOReturn)> failed;
    };

    virtual ~HIDSystem() = default;

    /// The HID interfaces with this vendor and product id now attached.
    virtual std::vector<HIDDeviceInfo> enumerate(std::int64_t vendorID, std::int64_t productID) = 0;
    /// Calls `changed` whenever HID devices come or go, until the watch goes; none when the system
    /// cannot watch (`status` says why).
    virtual std::unique_ptr<HIDWatch> watch(std::function<void()> changed, IOReturn& status) = 0;
    /// Opens a listed device; none when it cannot be opened (`status` says why).
    virtual std::unique_ptr<HIDConnection> open(const HIDDeviceInfo& device, ConnectionCallbacks callbacks,
                                                IOReturn& status) = 0;

    /// The installed system: hidapi unless another was installed.
    static HIDSystem& current();
    /// Installs `system` (kept by the caller); none goes back to hidapi.
    static void install(HIDSystem* system);
};

}  // namespace fw
