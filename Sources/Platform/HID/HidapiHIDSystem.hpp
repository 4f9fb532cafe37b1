// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <mutex>

#include "HID/HIDSystem.hpp"

struct udev;

namespace fw {

/// The system's HID devices through hidapi's hidraw back end: listing and opening with hidapi, the
/// kernel path and device number of each node from udev, and hot-plug from a udev monitor (hidapi has
/// none). Each connection reads on a thread of its own; the watch polls on one.
/// Thread: any.
class HidapiHIDSystem final : public HIDSystem {
public:
    HidapiHIDSystem();
    ~HidapiHIDSystem() override;

    std::vector<HIDDeviceInfo> enumerate(std::int64_t vendorID, std::int64_t productID) override;
    std::unique_ptr<HIDWatch> watch(std::function<void()> changed, IOReturn& status) override;
    std::unique_ptr<HIDConnection> open(const HIDDeviceInfo& device, ConnectionCallbacks callbacks,
                                        IOReturn& status) override;

private:
    // A udev context serves one thread at a time; transports of several microphones list at once.
    std::mutex udevLock_;
    struct udev* udev_ = nullptr;
};

}  // namespace fw
