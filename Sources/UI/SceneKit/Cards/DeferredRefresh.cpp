// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/DeferredRefresh.hpp"

#include <QPointer>

#include "Foundation/DispatchQueue.hpp"

namespace fw {

// Folds repeated requests into one queued refresh. pending_ is cleared before refresh_ runs, so a
// request made during the refresh queues another.
void DeferredRefresh::schedule() {
    if (pending_) return;
    pending_ = true;
    DispatchQueue::main().async([this, owner = QPointer<QObject>(&owner_)] {
        if (!owner) return;
        pending_ = false;
        refresh_();
    });
}

}  // namespace fw
