// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PropertyListenerRegistry.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

// Keeps the list of property registrations and turns a batch of changes into queued listener
// calls. A registration matches when its selector equals the changed one and its scope and element
// are either equal or wildcards; a wildcard on the changed side gets no special treatment. post()
// gathers matches under the lock and hands them to the queues after releasing it. Each
// registration owns a shared flag that queued calls also hold, so remove(), clear() and forget()
// can still stop a call that is waiting in a queue.
bool matches(const AudioObjectPropertyAddress& watched, const AudioObjectPropertyAddress& changed) {
    return watched.selector == changed.selector &&
           (watched.scope == HALScope::wildcard || watched.scope == changed.scope) &&
           (watched.element == HALElement::wildcard || watched.element == changed.element);
}

}  // namespace

void PropertyListenerRegistry::add(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                   DispatchQueue& queue, const HAL::PropertyListener& listener) {
    std::lock_guard lock(mutex_);
    // Duplicates are kept as separate entries with separate flags, so a listener added twice must
    // be removed twice. Only the queue's address is stored, so the queue must outlive the
    // registration.
    registrations_.push_back({object, address, &queue, listener, std::make_shared<std::atomic<bool>>(true)});
}

bool PropertyListenerRegistry::remove(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                      DispatchQueue& queue, const HAL::PropertyListener& listener) {
    std::lock_guard lock(mutex_);
    // Object, address, queue and listener must all equal what add() was given; wildcards are
    // compared literally here, not expanded as in matches(). The first match goes, one per call.
    auto it = std::find_if(registrations_.begin(), registrations_.end(), [&](const Registration& r) {
        return r.object == object && r.address == address && r.queue == &queue && r.listener == listener;
    });
    if (it == registrations_.end()) return false;
    // The flag must drop before the entry goes: queued calls look at the flag, not at the list.
    // The release store pairs with the acquire load in post().
    it->active->store(false, std::memory_order_release);
    registrations_.erase(it);
    return true;
}

void PropertyListenerRegistry::clear() {
    std::lock_guard lock(mutex_);
    for (auto& registration : registrations_) registration.active->store(false, std::memory_order_release);
    registrations_.clear();
}

void PropertyListenerRegistry::forget(AudioObjectID object) {
    std::lock_guard lock(mutex_);
    // The predicate also lowers the flag of each entry it selects, so calls queued for the object
    // are dropped along with its registrations.
    std::erase_if(registrations_, [&](const Registration& r) {
        if (r.object != object) return false;
        r.active->store(false, std::memory_order_release);
        return true;
    });
}

void PropertyListenerRegistry::post(const std::vector<Change>& changes) {
    if (changes.empty()) return;
    struct Delivery {
        DispatchQueue* queue;
        HAL::PropertyListener listener;
        std::vector<std::shared_ptr<std::atomic<bool>>> registrations;
        std::vector<AudioObjectPropertyAddress> addresses;
    };
    using Key = std::tuple<const void*, DispatchQueue*, AudioObjectID>;
    // One call per listener, queue and object, carrying every changed address it watches.
    std::map<Key, Delivery> deliveries;
    // The map sorts by pointer values, so this list keeps the order in which deliveries first
    // matched.
    std::vector<Key> order;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [object, address] : changes) {
            for (const Registration& r : registrations_) {
                if (r.object != object || !matches(r.address, address)) continue;
                // A listener watching two addresses of one object on one queue gets one key, hence
                // one call; the same listener on two queues gets two.
                const Key key{static_cast<const void*>(r.listener.get()), r.queue, object};
                auto [it, inserted] = deliveries.try_emplace(key, Delivery{r.queue, r.listener, {}, {}});
                if (inserted) order.push_back(key);
                Delivery& d = it->second;
                // Two changes can match one wildcard registration, and two registrations can match
                // one change; these searches keep each flag and each address single.
                if (std::find(d.registrations.begin(), d.registrations.end(), r.active) == d.registrations.end())
                    d.registrations.push_back(r.active);
                if (std::find(d.addresses.begin(), d.addresses.end(), address) == d.addresses.end())
                    d.addresses.push_back(address);
            }
        }
    }
    // mutex_ is free again from here, so no queue code runs while the registry is locked.
    for (const auto& key : order) {
        Delivery d = std::move(deliveries.at(key));
        d.queue->async([listener = d.listener, registrations = std::move(d.registrations),
                        addresses = std::move(d.addresses)] {
            // Read when the call runs, not when it is queued. One live registration among those
            // merged is enough to make the call.
            const bool stillRegistered =
                std::any_of(registrations.begin(), registrations.end(),
                            [](const auto& active) { return active->load(std::memory_order_acquire); });
            if (stillRegistered) (*listener)(addresses);
        });
    }
}

}  // namespace fw
