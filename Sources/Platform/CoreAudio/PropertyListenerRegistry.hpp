// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "CoreAudio/HAL.hpp"

namespace fw {

/// The property listeners of a hardware layer's objects, and the delivery of changes to them: one
/// change that touches several addresses a listener watches reaches it as one call on its queue, and a
/// listener removed before a queued call runs is not called.
/// Thread: any (not real time); the registry locks itself.
class PropertyListenerRegistry {
public:
    using Change = std::pair<AudioObjectID, AudioObjectPropertyAddress>;

    void add(AudioObjectID object, const AudioObjectPropertyAddress& address, DispatchQueue& queue,
             const HAL::PropertyListener& listener);
    /// False when no such registration exists.
    bool remove(AudioObjectID object, const AudioObjectPropertyAddress& address, DispatchQueue& queue,
                const HAL::PropertyListener& listener);
    /// Forgets every registration; calls already queued are dropped.
    void clear();
    /// Drops the registrations of an object that has gone.
    void forget(AudioObjectID object);

    /// Queues, for every registration watching one of `changes`, one call per listener, queue and object.
    void post(const std::vector<Change>& changes);

private:
    struct Registration {
        AudioObjectID object;
        AudioObjectPropertyAddress address;
        DispatchQueue* queue;
        HAL::PropertyListener listener;
        std::shared_ptr<std::atomic<bool>> active;
    };

    std::mutex mutex_;
    std::vector<Registration> registrations_;
};

}  // namespace fw
