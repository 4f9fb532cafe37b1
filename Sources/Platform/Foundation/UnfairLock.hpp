// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace fw {

/// A short-hold lock for handing small values between an audio thread and the main thread. It spins
/// instead of sleeping in the kernel, so it must only ever guard a copy of a few values.
/// Satisfies BasicLockable and Lockable, so std::lock_guard and std::unique_lock work with it.
/// Thread: any. An audio thread only ever calls try_lock(): lock() may wait for a holder that the
/// scheduler has preempted (see HandOverBuffer for the usual hand-over).
class UnfairLock {
public:
    UnfairLock() = default;
    UnfairLock(const UnfairLock&) = delete;
    UnfairLock& operator=(const UnfairLock&) = delete;

    void lock() noexcept {
        for (unsigned spins = 0;; ++spins) {
            if (!locked_.exchange(true, std::memory_order_acquire)) return;
            // Wait on a plain load so the cache line is not bounced while the holder copies.
            while (locked_.load(std::memory_order_relaxed)) {
                if (spins < 64) {
                    cpuRelax();
                    ++spins;
                } else {
                    // The holder was preempted; let it run instead of burning the core.
                    std::this_thread::yield();
                }
            }
        }
    }

    bool try_lock() noexcept {
        return !locked_.load(std::memory_order_relaxed) && !locked_.exchange(true, std::memory_order_acquire);
    }

    void unlock() noexcept { locked_.store(false, std::memory_order_release); }

private:
    static void cpuRelax() noexcept {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    std::atomic<bool> locked_{false};
};

}  // namespace fw
