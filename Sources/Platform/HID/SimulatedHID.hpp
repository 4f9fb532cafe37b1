// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "HID/HIDSystem.hpp"

namespace fw {

/// The simulation face of the HID layer: devices that tests plug in and out, each with a handler for the
/// output reports written to it, and input reports a device sends to whoever opened it. Everything
/// happens at once on the calling thread; a device that answers later schedules its answer itself.
/// Thread: one at a time (the test's, and virtual time's).
class SimulatedHID final : public HIDSystem {
public:
    using OutputHandler = std::function<void(std::vector<std::uint8_t> report)>;

    static SimulatedHID& shared();

    /// No devices, no faults; watches and connections of the past are forgotten.
    void reset();

    /// Plugs a device in (its path names it); the watches hear of it.
    void attach(HIDDeviceInfo device, OutputHandler onOutput = {});
    /// Unplugs it: its connections fail to read, then the watches hear of it.
    void detach(const std::string& path);
    /// The device sends one input report to every connection to it.
    void sendInputReport(const std::string& path, const std::vector<std::uint8_t>& report);

    /// The next watch cannot be made.
    void failNextWatch(IOReturn status);
    /// Opening the device fails with `status` until cleared with success.
    void failOpen(const std::string& path, IOReturn status);
    /// Writing to the device fails with `status` until cleared with success.
    void failWrites(const std::string& path, IOReturn status);
    /// Connections to the device now open.
    int connections(const std::string& path) const;

    std::vector<HIDDeviceInfo> enumerate(std::int64_t vendorID, std::int64_t productID) override;
    std::unique_ptr<HIDWatch> watch(std::function<void()> changed, IOReturn& status) override;
    std::unique_ptr<HIDConnection> open(const HIDDeviceInfo& device, ConnectionCallbacks callbacks,
                                        IOReturn& status) override;

private:
    class Connection;
    class Watch;
    struct Device {
        HIDDeviceInfo info;
        OutputHandler onOutput;
        IOReturn openStatus = IOReturnCode::success;
        IOReturn writeStatus = IOReturnCode::success;
    };

    void notifyWatches();

    mutable std::mutex mutex_;
    std::vector<Device> devices_;
    std::map<std::uint64_t, std::function<void()>> watches_;
    std::map<std::uint64_t, std::pair<std::string, ConnectionCallbacks>> connections_;
    std::uint64_t nextKey_ = 0;
    std::optional<IOReturn> nextWatchFailure_;
};

}  // namespace fw
