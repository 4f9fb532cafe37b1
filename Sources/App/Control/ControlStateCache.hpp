// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Time.hpp"

namespace fw {

/// The written answer of an authorised GET /v1/state, so that polling controllers are answered on the
/// network thread without a trip to the main queue. While clients read, the main queue makes the
/// answer anew every half of `maxAge` (for the meters) and at once for a new revision of the device
/// store, and reads are served the answer in hand meanwhile: no read waits for the main queue. Only
/// the first read after a pause, when the answer in hand is older than that, waits for a fresh one.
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

    /// `readersGone`: how long after the last read answers are still made.
    explicit ControlStateCache(Duration maxAge, Duration readersGone = std::chrono::seconds(1))
        : maxAge_(maxAge), readersGone_(readersGone) {}

    /// What a read gets: the answer to send, or none when `waiter` is given the next one; and whether
    /// the caller has the main queue make one (this read starts the answers again).
    struct Read {
        std::shared_ptr<const Entry> entry;
        bool make = false;
    };
    Read read(MonoTime now, Waiter waiter);
    /// Keeps a newly made answer (unless a later one is in hand already) and gives it to every waiter
    /// it is recent enough for.
    void store(std::shared_ptr<const Entry> entry);
    /// After an answer was made: when the next one is due (at once for a newer revision or a waiting
    /// read, after half the age while clients read), or none when no client has read for a while.
    std::optional<Duration> next(MonoTime now);
    /// Whether answers are being made (clients read).
    bool refreshing() const;
    /// When a client last read the state.
    std::optional<MonoTime> lastRead() const;

    /// Lets go of every waiter unanswered (the server is going; their connections close with it).
    void abandon();

    /// The revision the device store has reached. Thread: main queue.
    void setRevision(std::uint64_t revision) noexcept { revision_.store(revision, std::memory_order_release); }
    std::uint64_t revision() const noexcept { return revision_.load(std::memory_order_acquire); }

private:
    const Duration maxAge_;
    const Duration readersGone_;
    std::atomic<std::uint64_t> revision_{0};
    mutable std::mutex mutex_;
    std::shared_ptr<const Entry> entry_;
    std::vector<std::pair<std::uint64_t, Waiter>> waiters_;
    std::optional<MonoTime> lastRead_;
    bool refreshing_ = false;
};

}  // namespace fw
