// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <optional>

#include "Foundation/TaskHandle.hpp"
#include "Foundation/Time.hpp"

namespace fw {

/// Virtual time for tests. While it is active, Clock::now() and Clock::wallNow() stand still until a
/// test advances them, and all time-driven work — main-queue and serial-queue tasks, timers and the
/// simulated devices' I/O cycles — is scheduled here and runs on the advancing thread, in order of due
/// time and, for equal times, in order of scheduling. Nothing sleeps and nothing depends on the speed
/// of the machine.
///
/// Time-driven parts register work with schedule(); a periodic source (a simulated device cycle, a
/// repeating timer) schedules its next occurrence from inside the current one.
class VirtualTime {
public:
    /// 2026-01-01 00:00:00 UTC: the wall time at which virtual time starts unless a test says otherwise.
    static WallTime defaultWallOrigin();

    /// Switches the process to virtual time. Thread: the test's thread, before the code under test runs.
    static void activate(WallTime wallOrigin = defaultWallOrigin());

    /// Drops all pending work and returns to the machine's clocks. Thread: the test's thread.
    static void deactivate();

    static bool isActive() noexcept;

    /// Whether the calling thread is the one that activated virtual time: the test's thread, which
    /// also runs the scheduled work when it advances the clock.
    static bool isTestThread() noexcept;

    /// Runs every piece of work due until now + span, each at its due time, including work that the
    /// running work schedules within the span; the clock then stands at now + span.
    /// Thread: the test's thread; must not be called from scheduled work.
    static void advance(Duration span);

    /// Runs the work that is due now, without moving the clock.
    static void runPending() { advance(Duration::zero()); }

    /// Schedules `task` at `due` (a time in the past means now). Thread: any.
    static TaskHandle schedule(MonoTime due, Task task);

    /// Work scheduled and neither run nor cancelled yet.
    static std::size_t pendingCount();

    /// Due time of the earliest pending work, if any.
    static std::optional<MonoTime> nextDue();
};

}  // namespace fw
