// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "HID/SimulatedHID.hpp"

#include <algorithm>
#include <utility>

namespace fw {

// Plays a HID system in memory: devices, watches and open connections sit in containers guarded by
// one mutex. attach(), detach() and sendInputReport() copy the callbacks they need under the lock
// and call them after releasing it, so a callback can list, open, write or close without deadlock.
// Watch and Connection objects hold a key to their entry and erase it when destroyed, so the
// system must outlive them.
class SimulatedHID::Connection final : public HIDConnection {
public:
    Connection(SimulatedHID& system, std::uint64_t key, std::string path)
        : system_(system), key_(key), path_(std::move(path)) {}

    ~Connection() override {
        std::lock_guard lock(system_.mutex_);
        // Erasing by key does nothing when reset() has already removed the entry.
        system_.connections_.erase(key_);
    }

    IOReturn write(std::span<const std::uint8_t> report) override {
        OutputHandler handler;
        {
            std::lock_guard lock(system_.mutex_);
            // The device is looked up by path at each write, so a write after detach() gives
            // noDevice, and a connection kept open reaches a device attached again under the same
            // path.
            const auto device = std::find_if(system_.devices_.begin(), system_.devices_.end(),
                                             [&](const Device& d) { return d.info.path == path_; });
            if (device == system_.devices_.end()) return IOReturnCode::noDevice;
            if (device->writeStatus != IOReturnCode::success) return device->writeStatus;
            // Copied so that it can run after the lock is released: a handler may answer at once
            // through sendInputReport(), which takes the same mutex.
            handler = device->onOutput;
        }
        if (handler) handler({report.begin(), report.end()});
        return IOReturnCode::success;
    }

private:
    SimulatedHID& system_;
    std::uint64_t key_;
    std::string path_;
};

class SimulatedHID::Watch final : public HIDWatch {
public:
    Watch(SimulatedHID& system, std::uint64_t key) : system_(system), key_(key) {}
    ~Watch() override {
        std::lock_guard lock(system_.mutex_);
        system_.watches_.erase(key_);
    }

private:
    SimulatedHID& system_;
    std::uint64_t key_;
};

SimulatedHID& SimulatedHID::shared() {
    static SimulatedHID system;
    return system;
}

void SimulatedHID::reset() {
    std::lock_guard lock(mutex_);
    devices_.clear();
    watches_.clear();
    connections_.clear();
    // nextKey_ is deliberately not among the things cleared: with keys never reused, a watch or
    // connection from before the reset cannot erase a newer entry when it is destroyed later.
    nextWatchFailure_.reset();
}

void SimulatedHID::attach(HIDDeviceInfo device, OutputHandler onOutput) {
    {
        std::lock_guard lock(mutex_);
        devices_.push_back(Device{std::move(device), std::move(onOutput)});
    }
    notifyWatches();
}

void SimulatedHID::detach(const std::string& path) {
    std::vector<ConnectionCallbacks> gone;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(devices_, [&](const Device& d) { return d.info.path == path; });
        // The entries stay in the map, so connections() goes on counting them until their owners
        // destroy the connection objects.
        for (const auto& [key, connection] : connections_)
            if (connection.first == path) gone.push_back(connection.second);
    }
    for (const auto& callbacks : gone)
        if (callbacks.failed) callbacks.failed(IOReturnCode::noDevice);
    notifyWatches();
}

void SimulatedHID::sendInputReport(const std::string& path, const std::vector<std::uint8_t>& report) {
    std::vector<ConnectionCallbacks> receivers;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [key, connection] : connections_)
            if (connection.first == path) receivers.push_back(connection.second);
    }
    // Works on the copied list, so a callback that opens or closes connections does not disturb
    // the loop.
    for (const auto& callbacks : receivers)
        if (callbacks.report) callbacks.report(report);
}

void SimulatedHID::failNextWatch(IOReturn status) {
    std::lock_guard lock(mutex_);
    nextWatchFailure_ = status;
}

void SimulatedHID::failOpen(const std::string& path, IOReturn status) {
    std::lock_guard lock(mutex_);
    // The status is kept in the device entry: an unknown path changes nothing, and a device
    // attached later starts with success again.
    for (auto& device : devices_)
        if (device.info.path == path) device.openStatus = status;
}

void SimulatedHID::failWrites(const std::string& path, IOReturn status) {
    std::lock_guard lock(mutex_);
    // Takes effect on connections already open too, since each write reads the status anew.
    for (auto& device : devices_)
        if (device.info.path == path) device.writeStatus = status;
}

int SimulatedHID::connections(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [&](const auto& entry) { return entry.second.first == path; }));
}

std::vector<HIDDeviceInfo> SimulatedHID::enumerate(std::int64_t vendorID, std::int64_t productID) {
    std::lock_guard lock(mutex_);
    std::vector<HIDDeviceInfo> found;
    for (const auto& device : devices_)
        if (device.info.vendorID == vendorID && device.info.productID == productID) found.push_back(device.info);
    return found;
}

std::unique_ptr<HIDWatch> SimulatedHID::watch(std::function<void()> changed, IOReturn& status) {
    std::lock_guard lock(mutex_);
    if (nextWatchFailure_) {
        // Taking the value also clears it, so just one watch fails and the next one succeeds.
        status = *std::exchange(nextWatchFailure_, std::nullopt);
        return nullptr;
    }
    status = IOReturnCode::success;
    // Watches and connections draw their keys from the same counter.
    const std::uint64_t key = nextKey_++;
    watches_.emplace(key, std::move(changed));
    return std::make_unique<Watch>(*this, key);
}

std::unique_ptr<HIDConnection> SimulatedHID::open(const HIDDeviceInfo& device, ConnectionCallbacks callbacks,
                                                  IOReturn& status) {
    std::lock_guard lock(mutex_);
    const auto found = std::find_if(devices_.begin(), devices_.end(),
                                    [&](const Device& d) { return d.info.path == device.path; });
    // A device that is not attached gives noDevice; otherwise the status set by failOpen()
    // decides, which is success by default.
    status = found == devices_.end() ? IOReturnCode::noDevice : found->openStatus;
    if (status != IOReturnCode::success) return nullptr;
    const std::uint64_t key = nextKey_++;
    // The path is stored beside the callbacks because detach(), sendInputReport() and
    // connections() find a device's connections by it.
    connections_.emplace(key, std::make_pair(device.path, std::move(callbacks)));
    return std::make_unique<Connection>(*this, key, device.path);
}

void SimulatedHID::notifyWatches() {
    std::vector<std::function<void()>> watches;
    {
        std::lock_guard lock(mutex_);
        // Copied because a callback may well call enumerate(), which locks the mutex, or add and
        // drop watches, which would change the map during the loop.
        for (const auto& [key, changed] : watches_) watches.push_back(changed);
    }
    for (const auto& changed : watches) changed();
}

}  // namespace fw
