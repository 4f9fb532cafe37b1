// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/HardwareControl/MonitorVolume.hpp"

#include "App/HardwareControl/DDCVolume.hpp"

namespace fw {

// Keeps the subscribers to volume reports and passes each report on to them, with the DDC service
// as the shared instance. The list is guarded by a mutex, but callbacks run on a copy of it.
MonitorVolume& MonitorVolume::shared() { return DDCVolume::shared(); }

Subscription MonitorVolume::subscribe(Reports reports) {
    std::lock_guard lock(mutex_);
    // Numbers only count up, so ending one subscription can't remove another.
    const std::uint64_t key = nextSubscriber_++;
    subscribers_.emplace(key, std::move(reports));
    return Subscription([this, key] {
        std::lock_guard lock(mutex_);
        subscribers_.erase(key);
    });
}

std::map<std::uint64_t, MonitorVolume::Reports> MonitorVolume::snapshotSubscribers() const {
    // Called outside the lock: a subscriber may subscribe or leave from its callback.
    std::lock_guard lock(mutex_);
    return subscribers_;
}

void MonitorVolume::reportMeasured(const std::string& displayUUID, float volume) {
    // A subscriber that leaves during this loop can still get the current report, as the copy
    // holds its callbacks.
    for (const auto& [key, reports] : snapshotSubscribers())
        if (reports.measured) reports.measured(displayUUID, volume);
}

void MonitorVolume::reportUnreachable(const std::string& displayUUID) {
    for (const auto& [key, reports] : snapshotSubscribers())
        if (reports.unreachable) reports.unreachable(displayUUID);
}

}  // namespace fw
