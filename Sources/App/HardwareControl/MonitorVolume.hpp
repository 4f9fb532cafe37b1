// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/Subscription.hpp"

namespace fw {

/// The speaker volume of external monitors, written over the display cable (DDC/CI) for outputs
/// whose device has no volume of its own. Stores take it by reference, so tests hand them their own.
///
/// Every patch store whose outputs may use a monitor subscribes to the service's reports; each report
/// reaches every subscriber, which picks the monitors it knows (one monitor may serve several patches).
class MonitorVolume {
public:
    /// What the service reports of a monitor, named by its display identifier. Called on the monitor
    /// queue: a subscriber hops to its own thread before it touches anything.
    struct Reports {
        /// Two read-backs after a write agreed on this volume (0…1).
        std::function<void(const std::string& displayUUID, float volume)> measured;
        /// The monitor did not answer, also after a new search and a rewrite.
        std::function<void(const std::string& displayUUID)> unreachable;
    };

    /// The program's monitor volume service. Thread: main queue.
    static MonitorVolume& shared();

    virtual ~MonitorVolume() = default;

    /// Queues a write of the speaker volume (0…1) of the monitor with this display identifier and
    /// returns at once; several writes in a row may reach the monitor as the last one. Thread: main queue.
    virtual void setVolume(const std::string& displayUUID, float volume) = 0;

    /// Whether the display cable can be spoken to at all; without it no monitor is looked up.
    /// Thread: main queue.
    virtual bool isAvailable() const { return false; }
    /// The identifier of the monitor whose name matches the audio output's name; none when none does.
    /// Thread: main queue.
    virtual std::optional<std::string> displayUUID(const std::string& deviceName) {
        (void)deviceName;
        return std::nullopt;
    }
    /// Reads the monitor's speaker volume away from the main queue; the completion runs on the
    /// service's own queue with 0…1, or none when the monitor does not answer. Thread: main queue.
    virtual void readVolume(const std::string& displayUUID, std::function<void(std::optional<float>)> completion) {
        (void)displayUUID;
        completion(std::nullopt);
    }
    /// Forgets the monitors found so far, so that the next lookup searches the displays again.
    /// Thread: any.
    virtual void forgetMonitors() {}

    /// Delivers every report to `reports` until the returned token goes. Thread: main queue.
    Subscription subscribe(Reports reports);

protected:
    /// Hands a report to every subscriber. Thread: any (the monitor queue).
    void reportMeasured(const std::string& displayUUID, float volume);
    void reportUnreachable(const std::string& displayUUID);

private:
    std::map<std::uint64_t, Reports> snapshotSubscribers() const;

    mutable std::mutex mutex_;
    std::map<std::uint64_t, Reports> subscribers_;
    std::uint64_t nextSubscriber_ = 0;
};

}  // namespace fw
