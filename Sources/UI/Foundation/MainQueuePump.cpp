// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Foundation/MainQueuePump.hpp"

#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <mutex>

#include "Foundation/DispatchQueue.hpp"

namespace fw {

namespace {
constexpr auto slice = std::chrono::milliseconds(2);
}  // namespace

// What the queue's wake handler reaches: the pump while it lives. The lock keeps a wake from another
// thread from posting to a pump being destroyed.
struct MainQueuePump::Wake {
    std::mutex mutex;
    MainQueuePump* pump = nullptr;
    std::atomic<bool> posted{false};
};

MainQueuePump::MainQueuePump(DispatchQueue& queue) : queue_(queue), wake_(std::make_shared<Wake>()) {
    wake_->pump = this;
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { drain(); });
    queue_.setWakeHandler([wake = wake_] {
        if (wake->posted.exchange(true)) return;  // one queued call is on its way
        std::lock_guard lock(wake->mutex);
        if (MainQueuePump* pump = wake->pump)
            QMetaObject::invokeMethod(pump, [pump] { pump->drain(); }, Qt::QueuedConnection);
    });
    // Work added before the pump existed.
    QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
}

MainQueuePump::~MainQueuePump() {
    queue_.setWakeHandler(nullptr);
    std::lock_guard lock(wake_->mutex);
    wake_->pump = nullptr;
}

void MainQueuePump::drain() {
    wake_->posted.store(false);
    // Work that keeps arriving (a client's commands, the meters) is run a slice at a time, so that a
    // paint or a key press waiting behind it is not held up by all of it at once.
    if (queue_.drain(slice)) {
        if (!wake_->posted.exchange(true))
            QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
        return;
    }
    const auto next = queue_.nextDeadline();
    if (!next) {
        timer_.stop();
        return;
    }
    using namespace std::chrono;
    // Rounded up, so the timer never fires before the task is due.
    const auto wait = ceil<milliseconds>(*next - steady_clock::now());
    timer_.start(static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, 24 * 3600 * 1000)));
}

}  // namespace fw
