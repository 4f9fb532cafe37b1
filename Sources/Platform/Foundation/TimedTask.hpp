// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

#include "Foundation/TaskHandle.hpp"
#include "Foundation/Time.hpp"

namespace fw {

/// Work waiting for its time in a scheduler's heap.
struct TimedTask {
    MonoTime due;
    std::uint64_t seq;  // order of scheduling, for equal times
    Task task;
    TaskHandle handle;

    /// Heap order with the earliest task on top; equal times keep the order of scheduling.
    struct RunsLater {
        bool operator()(const TimedTask& a, const TimedTask& b) const {
            return a.due != b.due ? a.due > b.due : a.seq > b.seq;
        }
    };
};

}  // namespace fw
