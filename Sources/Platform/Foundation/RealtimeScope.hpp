// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>

#include "Foundation/FlushDenormals.hpp"

namespace fw {

/// Marks real-time audio work on the calling thread for as long as it lives: every I/O block of the
/// program opens one for its cycle. It costs a thread-local count and one relaxed load, and lets
/// debugging aids tell the program's audio-thread work from the rest: the benchmarks' allocation
/// counter asks isActive(), and their timing of the engine's own share of a cycle is a Watcher. Inside
/// it subnormal numbers are flushed to zero, so that a silence after a sound costs what silence does.
class RealtimeScope {
public:
    /// Hears the outermost scope of a thread begin and end.
    /// Thread: the thread in the scope (real time). Must not: allocate, log, throw, wait.
    struct Watcher {
        virtual void began() noexcept = 0;
        virtual void ended() noexcept = 0;

    protected:
        ~Watcher() = default;
    };

    RealtimeScope() noexcept {
        if (depth()++ == 0)
            if (Watcher* watcher = watcherSlot().load(std::memory_order_acquire)) watcher->began();
    }
    ~RealtimeScope() {
        if (--depth() == 0)
            if (Watcher* watcher = watcherSlot().load(std::memory_order_acquire)) watcher->ended();
    }
    RealtimeScope(const RealtimeScope&) = delete;
    RealtimeScope& operator=(const RealtimeScope&) = delete;

    /// Whether the calling thread is inside a scope. Thread: any.
    static bool isActive() noexcept { return depth() > 0; }

    /// Installs a watcher (null: none). The watcher must outlive every scope that may see it.
    /// Thread: any, while no scope runs (a benchmark's set-up).
    static void setWatcher(Watcher* watcher) noexcept { watcherSlot().store(watcher, std::memory_order_release); }

private:
    FlushDenormals flushDenormals_;

    static int& depth() noexcept {
        thread_local int value = 0;
        return value;
    }
    static std::atomic<Watcher*>& watcherSlot() noexcept {
        static std::atomic<Watcher*> slot{nullptr};
        return slot;
    }
};

}  // namespace fw
