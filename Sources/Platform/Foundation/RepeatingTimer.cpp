// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/RepeatingTimer.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Foundation/Clock.hpp"

namespace fw {

// Runs a task on a queue again and again by scheduling one delayed task at a time, each of which
// arms its successor after the tick. The state lives in a shared block that queued tasks hold only
// weakly, so a waiting task does not keep a destroyed timer's state alive. Cancelling sets a flag
// and then cancels the pending handle under the mutex that arming also takes.
struct RepeatingTimer::Shared {
    DispatchQueue* queue;
    std::atomic<Duration> interval;
    Task tick;
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    TaskHandle pending;

    static void arm(const std::shared_ptr<Shared>& self, MonoTime deadline) {
        std::weak_ptr<Shared> weak = self;
        std::lock_guard lock(self->mutex);
        // Checked under the mutex: either this sees the flag, or cancel() gets the mutex
        // afterwards and finds the new handle in pending.
        if (self->cancelled.load(std::memory_order_acquire)) return;
        self->pending = self->queue->asyncAt(deadline, [weak, deadline] {
            auto s = weak.lock();
            if (!s || s->cancelled.load(std::memory_order_acquire)) return;
            // The mutex is not held here, so a tick may call cancel(); s keeps the state alive
            // until the tick returns.
            s->tick();
            // After a stall, skip the missed ticks instead of firing them in a burst.
            const Duration interval = s->interval.load(std::memory_order_relaxed);
            MonoTime next = deadline + interval;
            const MonoTime now = Clock::now();
            // With deadline 100, interval 10 and now 137, next is 110 and moves by (27 / 10 + 1) *
            // 10 = 30 to 140, the first multiple after now.
            if (next <= now) next += ((now - next) / interval + 1) * interval;
            arm(s, next);
        });
    }
};

RepeatingTimer::RepeatingTimer(DispatchQueue& queue, Duration interval, Task tick)
    : shared_(std::make_shared<Shared>()) {
    shared_->queue = &queue;
    // At least one unit, since arm() divides by the interval.
    shared_->interval = std::max(interval, Duration(1));
    shared_->tick = std::move(tick);
    Shared::arm(shared_, Clock::now() + shared_->interval.load());
}

RepeatingTimer::~RepeatingTimer() { cancel(); }

void RepeatingTimer::setInterval(Duration interval) noexcept {
    shared_->interval.store(std::max(interval, Duration(1)), std::memory_order_relaxed);
}

void RepeatingTimer::cancel() noexcept {
    shared_->cancelled.store(true, std::memory_order_release);
    std::lock_guard lock(shared_->mutex);
    shared_->pending.cancel();
}

bool RepeatingTimer::isCancelled() const noexcept { return shared_->cancelled.load(std::memory_order_acquire); }

}  // namespace fw
