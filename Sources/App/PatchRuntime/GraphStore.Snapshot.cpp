// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/AirPlay/AirPlayDiscovery.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"

namespace fw {

PatchConfig GraphStore::snapshot() const {
    // Still to start in this run, or waiting for its units: it was meant to run, so it resumes.
    return document_.snapshot(isRunning_ || shouldAutoResume_ || run_.pendingStart());
}

bool GraphStore::isAirPlayPresent(std::string_view uid) const {
    const auto deviceID = AirPlayTarget::deviceID(uid);
    return deviceID && services_.airPlay.endpoint(*deviceID).has_value();
}

}  // namespace fw
