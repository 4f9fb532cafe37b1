// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

namespace fw {

// The rebuild arms both after every start. Until the level timer and the watchdogs exist, a running
// patch is neither metered nor supervised.
void GraphStore::startLevelPolling() {}

void GraphStore::startAggregateWatchdog() {}

}  // namespace fw
