// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/TaskHandle.hpp"
#include "Foundation/Time.hpp"

namespace fw {

/// A timer that runs `tick` on `queue` every `interval`, the first time one interval after it was
/// made. Deadlines are absolute multiples of the interval, so ticks do not drift. Cancelled by cancel()
/// or when the timer is destroyed; a tick already running completes.
class RepeatingTimer {
public:
    RepeatingTimer(DispatchQueue& queue, Duration interval, Task tick);
    ~RepeatingTimer();
    RepeatingTimer(const RepeatingTimer&) = delete;
    RepeatingTimer& operator=(const RepeatingTimer&) = delete;

    /// The interval from the next deadline set on: a tick already waiting keeps its own; set during a
    /// tick, it sets the next. Thread: any.
    void setInterval(Duration interval) noexcept;

    /// Thread: any.
    void cancel() noexcept;
    bool isCancelled() const noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace fw
