// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

void GraphStore::stop() {
    pendingStart_ = false;
    tapRebuildWork_.cancel();
    watchdogTask_.cancel();
    watchdogTask_ = {};
    if (!excludedSourceUIDs_.empty()) setExcludedSourceUIDs({});
    levelTimer_.reset();
    if (engine_) {
        engine_->stop();
        engine_.reset();
    }
    pruneTapsToOwnedCards();
    // Stopping a stopped patch repeats the clean-up only: no log line, nothing to save.
    if (isRunning_) {
        FWLog::info(FWLog::Category::graph, tagged("stop"));
        setIsRunning(false);
        notifyMutation();
    } else {
        setIsRunning(false);
    }
    levels_.update({}, {}, 0, {}, {});
    levels_.setDuckBadges({});
}

}  // namespace fw
