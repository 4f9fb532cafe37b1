// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/VirtualTime.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Foundation/Clock.hpp"
#include "Foundation/TimedTask.hpp"

namespace fw {
namespace {

using Entry = TimedTask;
using Later = TimedTask::RunsLater;

// Virtual monotonic time starts at a fixed, non-zero reading so that "zero" never looks like a time.
constexpr std::int64_t kMonoOriginNs = 1'000'000'000'000;

// Keeps a simulated clock for the whole process together with a heap of timed tasks whose front is
// the next one to run. schedule() pushes work, advance() pops what falls due, sets the clock to
// each due time and runs the task on the calling thread, and the Clock functions read either this
// clock or the machine's, depending on the active flag. The mutex guards the heap, the sequence
// counter and the advancing flag; the clock readings are atomics, so reading the time takes no
// lock. activate() must come before advance(), which throws otherwise.
struct State {
    std::atomic<bool> active{false};
    std::atomic<std::int64_t> nowNs{kMonoOriginNs};
    std::atomic<std::int64_t> wallOriginNs{0};
    std::atomic<std::thread::id> testThread;
    std::mutex mutex;
    std::vector<Entry> heap;
    // Stamped on entries in scheduling order, which tells entries with equal due times apart. It
    // runs on across activations, since only the relative order counts.
    std::uint64_t nextSeq = 0;
    bool advancing = false;
};

State& state() {
    static State instance;
    return instance;
}

MonoTime monoFromNs(std::int64_t ns) { return MonoTime(std::chrono::duration_cast<MonoTime::duration>(Duration(ns))); }

std::int64_t nsFromMono(MonoTime t) {
    return std::chrono::duration_cast<Duration>(t.time_since_epoch()).count();
}

}  // namespace

WallTime VirtualTime::defaultWallOrigin() { return WallTime(std::chrono::seconds(1'767'225'600)); }

void VirtualTime::activate(WallTime wallOrigin) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.heap.clear();
    s.nowNs.store(kMonoOriginNs, std::memory_order_relaxed);
    s.wallOriginNs.store(std::chrono::duration_cast<Duration>(wallOrigin.time_since_epoch()).count(),
                         std::memory_order_relaxed);
    s.testThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    // Stored last and with release order: a thread that sees true through an acquire load also
    // sees the clock, origin and thread written above, although those stores are relaxed.
    s.active.store(true, std::memory_order_release);
}

void VirtualTime::deactivate() {
    State& s = state();
    std::vector<Entry> dropped;
    {
        std::lock_guard lock(s.mutex);
        s.active.store(false, std::memory_order_release);
        // Destroying the tasks under the lock would deadlock as soon as a destructor called
        // schedule(), which takes the same non-recursive mutex.
        dropped.swap(s.heap);
    }
    // Dropped tasks may own objects whose destructors schedule work: destroy them outside the lock.
}

bool VirtualTime::isActive() noexcept { return state().active.load(std::memory_order_acquire); }

bool VirtualTime::isTestThread() noexcept {
    return state().testThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void VirtualTime::advance(Duration span) {
    State& s = state();
    if (!isActive()) throw std::logic_error("VirtualTime::advance without active virtual time");
    if (span < Duration::zero()) throw std::invalid_argument("VirtualTime::advance with a negative span");
    std::int64_t target;
    {
        std::lock_guard lock(s.mutex);
        // The mutex is free while a task runs, so this flag is what detects a call from inside
        // scheduled work.
        if (s.advancing) throw std::logic_error("VirtualTime::advance called from scheduled work");
        s.advancing = true;
        // Fixed once for the whole call. With the clock at 100 and a span of 50 the target is 150:
        // a task at 120 that schedules another for 140 sees it run in this call, while one for 160
        // stays in the heap.
        target = s.nowNs.load(std::memory_order_relaxed) + span.count();
    }
    // Clears the flag even when a task throws; otherwise each later advance() would be refused. It
    // is created only after the check above, so a refused nested call leaves the outer call's flag
    // set.
    struct Reset {
        State& s;
        ~Reset() {
            std::lock_guard lock(s.mutex);
            s.advancing = false;
        }
    } reset{s};

    for (;;) {
        Entry next;
        {
            std::lock_guard lock(s.mutex);
            // Looked up afresh in each round, because the task just run may have added work that
            // is due earlier than the rest.
            if (s.heap.empty() || nsFromMono(s.heap.front().due) > target) break;
            std::pop_heap(s.heap.begin(), s.heap.end(), Later{});
            next = std::move(s.heap.back());
            s.heap.pop_back();
            const std::int64_t due = nsFromMono(next.due);
            // The clock never moves back here. Cancelled entries also pass through this step, but
            // their tasks do not run.
            if (due > s.nowNs.load(std::memory_order_relaxed)) s.nowNs.store(due, std::memory_order_relaxed);
        }
        // Runs without the lock, so the task can call schedule() itself. Cancelling leaves the
        // entry in the heap, hence the check at this point.
        if (!next.handle.isCancelled()) next.task();
    }
    s.nowNs.store(target, std::memory_order_relaxed);
}

TaskHandle VirtualTime::schedule(MonoTime due, Task task) {
    State& s = state();
    TaskHandle handle = TaskHandle::make();
    std::lock_guard lock(s.mutex);
    const MonoTime now = monoFromNs(s.nowNs.load(std::memory_order_relaxed));
    // A due time in the past is raised to the present: 90 with the clock at 100 is stored as 100,
    // so running it does not turn the clock back.
    s.heap.push_back(Entry{std::max(due, now), s.nextSeq++, std::move(task), handle});
    std::push_heap(s.heap.begin(), s.heap.end(), Later{});
    return handle;
}

std::size_t VirtualTime::pendingCount() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return static_cast<std::size_t>(
        std::count_if(s.heap.begin(), s.heap.end(), [](const Entry& e) { return !e.handle.isCancelled(); }));
}

std::optional<MonoTime> VirtualTime::nextDue() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::optional<MonoTime> earliest;
    // The front of the heap may be a cancelled entry, so the whole heap is searched rather than
    // its first element.
    for (const Entry& e : s.heap)
        if (!e.handle.isCancelled() && (!earliest || e.due < *earliest)) earliest = e.due;
    return earliest;
}

namespace Clock {

MonoTime now() noexcept {
    State& s = state();
    if (s.active.load(std::memory_order_acquire)) return monoFromNs(s.nowNs.load(std::memory_order_relaxed));
    return std::chrono::steady_clock::now();
}

WallTime wallNow() noexcept {
    State& s = state();
    if (s.active.load(std::memory_order_acquire)) {
        // Wall time is the origin plus the virtual time elapsed, so both clocks move in step:
        // after advancing 5 s, the wall clock reads 5 s past its origin.
        const std::int64_t elapsed = s.nowNs.load(std::memory_order_relaxed) - kMonoOriginNs;
        const std::int64_t wall = s.wallOriginNs.load(std::memory_order_relaxed) + elapsed;
        return WallTime(std::chrono::duration_cast<WallTime::duration>(Duration(wall)));
    }
    return std::chrono::system_clock::now();
}

bool isVirtual() noexcept { return VirtualTime::isActive(); }

}  // namespace Clock
}  // namespace fw
