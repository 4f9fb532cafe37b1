// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/SaveQueue.hpp"

#include <future>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw {

DispatchQueue& SaveQueue::shared() {
    static DispatchQueue queue("design.kelvane.ferrowave.save");
    return queue;
}

void SaveQueue::finishPending() {
    DispatchQueue& queue = shared();
    // The queue's own task would wait for itself.
    if (VirtualTime::isActive() || queue.isCurrent()) return;
    std::promise<void> reached;
    std::future<void> done = reached.get_future();
    // Serial: this task runs once everything asked before it has.
    queue.async([&reached] { reached.set_value(); });
    done.wait();
}

}  // namespace fw
