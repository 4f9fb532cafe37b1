// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/AirPlay/AirPlayDiscovery.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {

PatchConfig GraphStore::snapshot() const {
    PatchConfig config{
        .id = id_,
        .name = name_,
        .sources = sources_,
        .sinks = sinks_,
        .outputGain = outputGain_,
        .outputMuted = outputMuted_,
        .icon = iconName_,
        .color = colorKey_,
        // Still to start in this run, or waiting for its units: it was meant to run, so it resumes.
        .running = isRunning_ || shouldAutoResume_ || pendingStart_,
        .routes = routes_,
        .routesMigrated = routesMigrated_,
        .laneRoutesMigrated = laneRoutesMigrated_,
        .linkGroups = linkGroups_,
        .exclusiveRestoreUIDs = exclusiveRestoreUIDs_,
    };
    for (const auto& chain : chains_) {
        PatchConfig::Chain stored{
            .id = chain.id, .name = chain.name, .enabled = chain.enabled, .collapsed = chain.collapsed, .gain = chain.gain};
        for (const auto& slot : chain.slots)
            stored.filters.push_back(PatchConfig::Filter{.id = slot.id,
                                                         .descriptor = slot.descriptor,
                                                         .enabled = slot.enabled,
                                                         .state = filterState(slot),
                                                         .curatedID = slot.curatedID});
        config.chains.push_back(std::move(stored));
    }
    return config;
}

std::optional<std::vector<std::uint8_t>> GraphStore::filterState(const FilterSlot& slot) {
    // A unit that has not loaded (or failed to) still owes the slot the state it was restored with.
    if (slot.unit) {
        if (auto state = slot.unit->audioUnit()->fullState()) {
            PlistData bytes = PlistValue(std::move(*state)).toBinary();
            if (!bytes.empty()) return bytes;
        }
    }
    return slot.savedState;
}

bool GraphStore::isLoopbackDevice(std::string_view uid) {
    return uid.find("Ferrowave") != std::string_view::npos || uid.starts_with("FW-") ||
           localizedCaseInsensitiveContains(uid, "BlackHole");
}

bool GraphStore::isAirPlayPresent(std::string_view uid) const {
    const auto deviceID = AirPlayTarget::deviceID(uid);
    return deviceID && services_.airPlay.endpoint(*deviceID).has_value();
}

}  // namespace fw
