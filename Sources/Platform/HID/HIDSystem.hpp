// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fw {

/// Status codes of HID calls, with the numbers the program's failure texts show.
using IOReturn = std::int32_t;

namespace IOReturnCode {
inline constexpr IOReturn success = 0;
inline constexpr IOReturn error = static_cast<IOReturn>(0xE00002BC);
inline constexpr IOReturn noDevice = static_cast<IOReturn>(0xE00002C0);
inline constexpr IOReturn exclusiveAccess = static_cast<IOReturn>(0xE00002C5);
inline constexpr IOReturn unsupported = static_cast<IOReturn>(0xE00002C7);
inline constexpr IOReturn notOpen = static_cast<IOReturn>(0xE00002CD);
inline constexpr IOReturn notPermitted = static_cast<IOReturn>(0xE00002E2);

/// The code for a failed system call's errno.
IOReturn fromErrno(int error);
}  // namespace IOReturnCode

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

/// An opened HID device. Input reports arrive through the callbacks given at opening, on a thread of
/// the system's; when the connection goes, no callback runs any more.
class HIDConnection {
public:
    virtual ~HIDConnection() = default;
    /// Sends one output report (report id 0). Thread: any, one at a time.
    virtual IOReturn write(std::span<const std::uint8_t> report) = 0;
};

/// Watches the system for HID devices coming and going until it goes.
class HIDWatch {
public:
    virtual ~HIDWatch() = default;
};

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
