// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlStateCache.hpp"

namespace fw {

ControlStateCache::Read ControlStateCache::read(MonoTime now, Waiter waiter) {
    std::lock_guard lock(mutex_);
    lastRead_ = now;
    if (refreshing_) {
        if (entry_) return {entry_, false};
        waiters_.emplace_back(revision(), std::move(waiter));
        return {nullptr, false};
    }
    // Nobody read for a while: the answer in hand serves only if it is still what a fresh one would say.
    refreshing_ = true;
    if (entry_ && entry_->revision >= revision() && now - entry_->takenAt < maxAge_) return {entry_, true};
    waiters_.emplace_back(revision(), std::move(waiter));
    return {nullptr, true};
}

void ControlStateCache::store(std::shared_ptr<const Entry> entry) {
    std::vector<Waiter> served;
    std::shared_ptr<const Entry> newest;
    {
        std::lock_guard lock(mutex_);
        // Answers are made in order on one queue, but a command's answer and a made one may cross.
        if (!entry_ || entry->revision > entry_->revision ||
            (entry->revision == entry_->revision && entry->takenAt >= entry_->takenAt))
            entry_ = std::move(entry);
        newest = entry_;
        // A read that came after a newer revision was reached waits for one of that revision.
        std::erase_if(waiters_, [&](auto& waiting) {
            if (waiting.first > newest->revision) return false;
            served.push_back(std::move(waiting.second));
            return true;
        });
    }
    for (const Waiter& waiter : served) waiter(*newest);
}

std::optional<Duration> ControlStateCache::next(MonoTime now) {
    std::lock_guard lock(mutex_);
    if (!refreshing_) return std::nullopt;
    if (!waiters_.empty() || !entry_ || entry_->revision < revision()) return Duration::zero();
    // An age of zero keeps nothing in hand: every read waits for an answer of its own.
    if (maxAge_ / 2 > Duration::zero() && lastRead_ && now - *lastRead_ < readersGone_) return maxAge_ / 2;
    refreshing_ = false;
    return std::nullopt;
}

bool ControlStateCache::refreshing() const {
    std::lock_guard lock(mutex_);
    return refreshing_;
}

std::optional<MonoTime> ControlStateCache::lastRead() const {
    std::lock_guard lock(mutex_);
    return lastRead_;
}

void ControlStateCache::abandon() {
    std::vector<std::pair<std::uint64_t, Waiter>> dropped;
    std::lock_guard lock(mutex_);
    dropped.swap(waiters_);
    refreshing_ = false;
}

}  // namespace fw
