// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/TaskHandle.hpp"
#include "Foundation/Time.hpp"

namespace fw {

/// A serial queue of work: tasks run one at a time, in order of due time, ties in order of submission.
///
/// The main queue (`DispatchQueue::main()`) is the one executor of the program's logic. In the running
/// program it is pumped by an event loop (see setWakeHandler/drain, or run()); under virtual time its
/// work runs when a test advances the clock. Other queues are named serial queues: in the running
/// program each has a worker thread, under virtual time their work runs, like the main queue's, on the
/// advancing thread.
///
/// Destroying a serial queue ends its worker after the task in progress; work not yet started is
/// dropped, so owners finish what must not be lost before they let their queue go.
class DispatchQueue {
public:
    /// The main queue. Thread: any.
    static DispatchQueue& main();

    /// A serial background queue named `label` (the worker thread's name is its last 15 bytes).
    explicit DispatchQueue(std::string label);
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const noexcept;

    /// Runs `task` as soon as the queue gets to it. Thread: any.
    TaskHandle async(Task task);
    /// Runs `task` once `delay` has passed. Thread: any.
    TaskHandle asyncAfter(Duration delay, Task task);
    /// Runs `task` at `deadline` (monotonic). Thread: any.
    TaskHandle asyncAt(MonoTime deadline, Task task);
    /// Runs `task` once everything asked of the queue before it has run, and waits until it has: for the
    /// last work as the program ends. Under virtual time it runs when the test advances the clock, and
    /// this returns at once; from the queue's own task it runs at once. Thread: any.
    void asyncAndWait(Task task);

    /// Whether the calling code runs as a task of this queue (for the main queue in the running
    /// program: on the thread that pumps it).
    bool isCurrent() const noexcept;

    /// Whether the calling code runs where the main queue's work runs: a main-queue task, or outside
    /// any queue's task on the thread that pumps it (under virtual time, the test's thread). Before an
    /// event loop first pumps it, any thread outside a queue's task counts. Thread: any.
    static bool isMainThread() noexcept;

    // --- Event-loop face of the main queue (running program only) ------------------------------------

    /// `wake` is called, from any thread, whenever work was added; the event loop then calls drain() on
    /// its thread and arms a timer for nextDeadline().
    void setWakeHandler(std::function<void()> wake);
    /// Runs every task that is due now. Thread: the event loop's thread.
    void drain();
    /// Runs due tasks until none is due or `slice` has passed; whether due work is left, so that an
    /// event loop can handle its own events before the rest. Thread: the event loop's thread.
    bool drain(std::chrono::steady_clock::duration slice);
    /// When the earliest pending task falls due, if any.
    std::optional<MonoTime> nextDeadline() const;
    /// A plain event loop for programs without one: pumps the queue on the calling thread until quit().
    void run();
    /// Makes run() return after the task in progress. Thread: any.
    void quit();

    struct State;

private:
    struct MainTag {};
    explicit DispatchQueue(MainTag);

    std::shared_ptr<State> state_;
};

}  // namespace fw
