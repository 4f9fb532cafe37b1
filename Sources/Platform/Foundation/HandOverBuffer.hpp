// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "Foundation/UnfairLock.hpp"

namespace fw {

/// A short list of values handed between one real-time thread and the other threads of the program
/// (settings into a capture callback, levels out of one), guarded by an UnfairLock that the real-time
/// side only ever tries. Its capacity is fixed at construction, so no side allocates afterwards; its
/// length may change up to the capacity.
///
/// The other side takes the lock and may wait for the real-time side's copy, which is short. The
/// real-time side never waits: when the lock is taken, a reader keeps its last copy and a writer leaves
/// the published values as they were, and each tries again on its next cycle.
template <typename T>
class HandOverBuffer {
public:
    HandOverBuffer(std::size_t capacity, std::size_t length, const T& initial)
        : values_(capacity, initial), length_(std::min(length, capacity)) {}
    HandOverBuffer(const HandOverBuffer&) = delete;
    HandOverBuffer& operator=(const HandOverBuffer&) = delete;

    std::size_t capacity() const noexcept { return values_.size(); }

    // --- The side that may wait ---------------------------------------------------------------------

    /// Replaces the list by `values`, cut to the capacity. Thread: any but the real-time side.
    void assign(std::span<const T> values) noexcept {
        std::lock_guard lock(lock_);
        length_ = std::min(values.size(), values_.size());
        std::copy_n(values.begin(), length_, values_.begin());
        version_.fetch_add(1, std::memory_order_release);
    }

    /// Overwrites the first entries with `values` (as many as the list is long); the rest of the list
    /// and its length stay. Thread: any but the real-time side.
    void overwritePrefix(std::span<const T> values) noexcept {
        std::lock_guard lock(lock_);
        std::copy_n(values.begin(), std::min(values.size(), length_), values_.begin());
        version_.fetch_add(1, std::memory_order_release);
    }

    /// A copy of the list. Thread: any but the real-time side (it allocates, outside the lock).
    std::vector<T> copy() const {
        std::vector<T> result;
        result.reserve(values_.size());
        std::lock_guard lock(lock_);
        result.assign(values_.begin(), values_.begin() + static_cast<std::ptrdiff_t>(length_));
        return result;
    }

    // --- The real-time side (one thread) --------------------------------------------------------------

    /// Brings `into` (at least capacity() long) up to date when the list changed since the last refresh
    /// that succeeded: copies the list into its first entries and its length into `length`. False, with
    /// both untouched, when nothing changed or the lock is taken.
    /// Thread: the real-time reader. Must not: allocate, log, throw, wait; the lock is only tried.
    bool refresh(std::span<T> into, std::size_t& length) noexcept {
        const std::uint64_t version = version_.load(std::memory_order_acquire);
        if (version == seenVersion_ || !lock_.try_lock()) return false;
        length = std::min(length_, into.size());
        std::copy_n(values_.begin(), length, into.begin());
        seenVersion_ = version_.load(std::memory_order_relaxed);
        lock_.unlock();
        return true;
    }

    /// Replaces the list by `values`, cut to the capacity; false, with the list unchanged, when the lock
    /// is taken. Thread: the real-time writer. Must not: allocate, log, throw, wait; the lock is only tried.
    bool tryAssign(std::span<const T> values) noexcept {
        if (!lock_.try_lock()) return false;
        length_ = std::min(values.size(), values_.size());
        std::copy_n(values.begin(), length_, values_.begin());
        version_.fetch_add(1, std::memory_order_release);
        lock_.unlock();
        return true;
    }

private:
    mutable UnfairLock lock_;
    std::vector<T> values_;  // capacity() entries; the first length_ are the list; guarded by lock_
    std::size_t length_;     // guarded by lock_
    std::atomic<std::uint64_t> version_{1};
    std::uint64_t seenVersion_ = 0;  // the real-time reader's own
};

}  // namespace fw
