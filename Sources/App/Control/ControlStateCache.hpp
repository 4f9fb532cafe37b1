// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/Time.hpp"

namespace fw {

/// The written answer of an authorised GET /v1/state, made once per revision of the device store
/// (and again once it is older than `maxAge`, for the meters), so that polling controllers are
/// answered on the network thread without a trip to the main queue. Requests that find no current
/// answer wait for the next one; the first of them asks for it to be made.
/// Thread: any (the revision is set on the main queue).
class ControlStateCache {
public:
    struct Entry {
        /// The device store's revision the snapshot was taken at.
        std::uint64_t revision = 0;
        /// When the snapshot was taken (the program's clock).
        MonoTime takenAt{};
        /// The whole answer, for a connection that stays open and for one that closes after it.
        std::string keepAlive;
        std::string close;
    };
    using Waiter = std::function<void(const Entry&)>;

    explicit ControlStateCache(Duration maxAge) : maxAge_(maxAge) {}

    /// The answer to serve at `now`: of the current revision and younger than the maximal age.
    std::shared_ptr<const Entry> current(MonoTime now) const;
    /// Queues `waiter` for the next answer of at least the current revision; true when the caller
    /// is the one to have it made (no other request asked for it yet).
    bool wait(Waiter waiter);
    /// Keeps a newly made answer and gives it to every waiter it is recent enough for; true when
    /// waiters remain that need a newer revision (the caller has the next one made).
    bool store(std::shared_ptr<const Entry> entry);

    /// Lets go of every waiter unanswered (the server is going; their connections close with it).
    void abandon();

    /// The revision the device store has reached. Thread: main queue.
    void setRevision(std::uint64_t revision) noexcept { revision_.store(revision, std::memory_order_release); }
    std::uint64_t revision() const noexcept { return revision_.load(std::memory_order_acquire); }

private:
    const Duration maxAge_;
    std::atomic<std::uint64_t> revision_{0};
    mutable std::mutex mutex_;
    std::shared_ptr<const Entry> entry_;
    std::vector<std::pair<std::uint64_t, Waiter>> waiters_;
    bool making_ = false;
};

}  // namespace fw
