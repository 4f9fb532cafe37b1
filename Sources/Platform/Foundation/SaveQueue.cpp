// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/SaveQueue.hpp"

#include "Foundation/DispatchQueue.hpp"

namespace fw {

DispatchQueue& SaveQueue::shared() {
    static DispatchQueue queue("design.kelvane.ferrowave.save");
    return queue;
}

void SaveQueue::finishPending() { shared().asyncAndWait([] {}); }

}  // namespace fw
