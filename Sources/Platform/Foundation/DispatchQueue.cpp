// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/DispatchQueue.hpp"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/Clock.hpp"
#include "Foundation/TimedTask.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw {

namespace {
// Runs tasks serially per queue, in order of due time. Under machine time, asyncAt pushes onto a
// heap guarded by the State mutex; a worker thread pops from it, or for the main queue whichever
// thread calls run() or drain(). Under virtual time the heap is bypassed and VirtualTime schedules
// the work. This thread-local pointer names the queue whose task the thread is running, which is
// how isCurrent() and isMainThread() recognise their caller.
thread_local const DispatchQueue::State* tlsCurrentQueue = nullptr;

// Restores the previous queue rather than null, so a task run inside another queue's task leaves
// the outer one current again, even when it throws.
struct CurrentQueueScope {
    const DispatchQueue::State* previous;
    explicit CurrentQueueScope(const DispatchQueue::State* queue) : previous(tlsCurrentQueue) {
        tlsCurrentQueue = queue;
    }
    ~CurrentQueueScope() { tlsCurrentQueue = previous; }
};
}  // namespace

struct DispatchQueue::State {
    using Entry = TimedTask;
    using Later = TimedTask::RunsLater;

    std::string label;
    bool isMain = false;
    // Read by work scheduled under virtual time, which does not pass through popDue and so does
    // not see stopping.
    std::atomic<bool> alive{true};

    // Machine-time scheduling; unused while virtual time is active.
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Kept as a heap with the earliest entry in front; change it only through push_heap and
    // pop_heap, with the mutex held.
    std::vector<Entry> heap;
    std::uint64_t nextSeq = 0;
    bool stopping = false;
    bool quitRequested = false;
    std::thread worker;
    std::function<void()> wake;
    // Holds the default id, which matches no running thread, until some thread claims the pump.
    std::thread::id pumpThread;

    void push(MonoTime due, Task task, TaskHandle handle) {
        std::function<void()> wakeCopy;
        {
            std::lock_guard lock(mutex);
            heap.push_back(Entry{due, nextSeq++, std::move(task), std::move(handle)});
            std::push_heap(heap.begin(), heap.end(), Later{});
            // The worker starts with the first task, so an unused queue costs no thread. The main
            // queue never gets one, and a stopping queue must not start another.
            if (!isMain && !worker.joinable() && !stopping) startWorker();
            // Copied under the lock but called after its release, so the handler may call back
            // into the queue without deadlocking.
            wakeCopy = wake;
        }
        changed.notify_all();
        if (wakeCopy) wakeCopy();
    }

    // Pops the earliest task if it is due; with `wait`, blocks until one is or the queue stops.
    std::optional<Entry> popDue(bool wait) {
        std::unique_lock lock(mutex);
        for (;;) {
            // Tested before the heap, so stopping or quitting leaves even due tasks unrun.
            if (stopping || (isMain && quitRequested)) return std::nullopt;
            if (!heap.empty() && heap.front().due <= std::chrono::steady_clock::now()) {
                // Moves the earliest entry to the back, where it can be taken out. The caller runs
                // it after the lock is gone, so tasks may push more work.
                std::pop_heap(heap.begin(), heap.end(), Later{});
                Entry e = std::move(heap.back());
                heap.pop_back();
                return e;
            }
            if (!wait) return std::nullopt;
            if (heap.empty())
                changed.wait(lock);
            else {
                // A copy: the wait reads the time again after waking, and a push meanwhile may move the heap.
                const auto due = heap.front().due;
                // Ends at the due time, on a notification or spuriously; the loop rechecks
                // everything, so an earlier task pushed meanwhile is served first.
                changed.wait_until(lock, due);
            }
        }
    }

    // The calling thread is the one that runs this queue's work from now on.
    void claimPump() {
        std::lock_guard lock(mutex);
        pumpThread = std::this_thread::get_id();
    }

    void runEntry(Entry& e) {
        // Cancellation is checked just before running, so it has no effect on a task already
        // started.
        if (e.handle.isCancelled()) return;
        CurrentQueueScope scope(this);
        e.task();
    }

    void startWorker() {
        worker = std::thread([this] {
            // Linux thread names hold 15 bytes; the end of a reverse-domain label is the telling part.
            const std::string name = label.size() > 15 ? label.substr(label.size() - 15) : label;
            // Linux refuses longer names outright, hence the cut: "com.example.audio.engine"
            // becomes "le.audio.engine".
            pthread_setname_np(pthread_self(), name.c_str());
            while (auto e = popDue(true)) runEntry(*e);
        });
    }
};

DispatchQueue& DispatchQueue::main() {
    static DispatchQueue instance{MainTag{}};
    return instance;
}

DispatchQueue::DispatchQueue(MainTag) : state_(std::make_shared<State>()) {
    state_->label = "main";
    state_->isMain = true;
}

DispatchQueue::DispatchQueue(std::string label) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
}

DispatchQueue::~DispatchQueue() {
    state_->alive.store(false, std::memory_order_release);
    std::thread worker;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        // Moved out under the lock but joined after its release, because the worker needs the
        // mutex to see stopping and leave popDue.
        worker = std::move(state_->worker);
    }
    state_->changed.notify_all();
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id())
            worker.detach();  // a queue released by its own last task
        else
            worker.join();
    }
}

const std::string& DispatchQueue::label() const noexcept { return state_->label; }

TaskHandle DispatchQueue::async(Task task) { return asyncAt(Clock::now(), std::move(task)); }

TaskHandle DispatchQueue::asyncAfter(Duration delay, Task task) {
    return asyncAt(Clock::now() + delay, std::move(task));
}

TaskHandle DispatchQueue::asyncAt(MonoTime deadline, Task task) {
    if (VirtualTime::isActive()) {
        // Work of a queue that has gone by the time it falls due is dropped, as it is in the running program.
        std::weak_ptr<State> weak = state_;
        // Captures the state weakly, so scheduled work does not keep a released queue's state
        // alive.
        return VirtualTime::schedule(deadline, [weak, task = std::move(task)] {
            auto s = weak.lock();
            if (!s || !s->alive.load(std::memory_order_acquire)) return;
            CurrentQueueScope scope(s.get());
            task();
        });
    }
    TaskHandle handle = TaskHandle::make();
    state_->push(deadline, std::move(task), handle);
    return handle;
}

void DispatchQueue::asyncAndWait(Task task) {
    // The queue's own task would wait for itself.
    if (isCurrent()) return task();
    if (VirtualTime::isActive()) {
        async(std::move(task));
        return;
    }
    std::promise<void> ran;
    std::future<void> done = ran.get_future();
    // Serial: this task runs once everything asked before it has.
    async([&task, &ran] {
        task();
        ran.set_value();
    });
    // The queued lambda refers to task and ran in this frame, so the frame has to outlast it.
    done.wait();
}

bool DispatchQueue::isCurrent() const noexcept {
    if (tlsCurrentQueue == state_.get()) return true;
    // The pumping thread counts as being on the main queue even between tasks. This takes the
    // mutex, so it must not be called with the mutex held.
    if (state_->isMain && !VirtualTime::isActive()) {
        std::lock_guard lock(state_->mutex);
        return state_->pumpThread == std::this_thread::get_id();
    }
    return false;
}

bool DispatchQueue::isMainThread() noexcept {
    const State* main = DispatchQueue::main().state_.get();
    // Inside a task, the task's queue decides, whichever thread runs it.
    if (tlsCurrentQueue) return tlsCurrentQueue == main;
    if (VirtualTime::isActive()) return VirtualTime::isTestThread();
    std::lock_guard lock(main->mutex);
    // Until a thread claims the pump, any thread outside a task is taken for the main one.
    return main->pumpThread == std::thread::id() || main->pumpThread == std::this_thread::get_id();
}

void DispatchQueue::setWakeHandler(std::function<void()> wake) {
    std::lock_guard lock(state_->mutex);
    state_->wake = std::move(wake);
    // Also claims the pump, so call this on the thread that will drain the queue.
    state_->pumpThread = std::this_thread::get_id();
}

void DispatchQueue::drain() {
    state_->claimPump();
    while (auto e = state_->popDue(false)) state_->runEntry(*e);
}

bool DispatchQueue::drain(std::chrono::steady_clock::duration slice) {
    state_->claimPump();
    const auto end = std::chrono::steady_clock::now() + slice;
    while (auto e = state_->popDue(false)) {
        state_->runEntry(*e);
        // Checked after a task, not before, so one due task runs even with a zero slice. With
        // three due tasks of 3 ms and a slice of 4 ms, two run and the result is true.
        if (std::chrono::steady_clock::now() >= end) {
            const auto next = nextDeadline();
            return next && *next <= std::chrono::steady_clock::now();
        }
    }
    return false;
}

std::optional<MonoTime> DispatchQueue::nextDeadline() const {
    std::lock_guard lock(state_->mutex);
    // Cancelled tasks count too, as they stay in the heap until popped.
    if (state_->heap.empty()) return std::nullopt;
    return state_->heap.front().due;
}

void DispatchQueue::run() {
    {
        std::lock_guard lock(state_->mutex);
        state_->pumpThread = std::this_thread::get_id();
        // Clears an earlier quit(), which would otherwise end the loop at once. Tasks left in the
        // heap then are still there to run.
        state_->quitRequested = false;
    }
    while (auto e = state_->popDue(true)) state_->runEntry(*e);
}

void DispatchQueue::quit() {
    {
        std::lock_guard lock(state_->mutex);
        // Set under the mutex so that a thread about to wait in popDue cannot miss it. A running
        // task finishes first.
        state_->quitRequested = true;
    }
    state_->changed.notify_all();
}

}  // namespace fw
