// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlStateCache.hpp"

namespace fw {

std::shared_ptr<const ControlStateCache::Entry> ControlStateCache::current(MonoTime now) const {
    std::lock_guard lock(mutex_);
    if (!entry_ || entry_->revision < revision() || now - entry_->takenAt >= maxAge_) return nullptr;
    return entry_;
}

bool ControlStateCache::wait(Waiter waiter) {
    std::lock_guard lock(mutex_);
    waiters_.emplace_back(revision(), std::move(waiter));
    if (making_) return false;
    making_ = true;
    return true;
}

bool ControlStateCache::store(std::shared_ptr<const Entry> entry) {
    std::vector<Waiter> served;
    bool again = false;
    {
        std::lock_guard lock(mutex_);
        entry_ = entry;
        // A request that came after a newer revision was reached must not see an older snapshot.
        std::erase_if(waiters_, [&](auto& waiting) {
            if (waiting.first > entry->revision) return false;
            served.push_back(std::move(waiting.second));
            return true;
        });
        again = !waiters_.empty();
        making_ = again;
    }
    for (const Waiter& waiter : served) waiter(*entry);
    return again;
}

void ControlStateCache::abandon() {
    std::vector<std::pair<std::uint64_t, Waiter>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(waiters_);
    making_ = false;
}

}  // namespace fw
