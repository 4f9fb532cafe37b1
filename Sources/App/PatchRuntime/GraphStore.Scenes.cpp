// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "App/PatchModel/ScenarioHardware.hpp"
#include "App/PatchModel/StoredRanges.hpp"
#include "App/EffectEditors/AUEditor.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/LoadNotices.hpp"

namespace fw {
namespace {

// A stored volume at or below this is silence: the sink is muted rather than driven to it.
constexpr float kSilentVolume = 0.0001f;
// Hardware within this of a stored volume is left alone: a scene switch writes no rounding noise.
constexpr float kVolumeTolerance = 0.005f;

// Copies the value into `record[uid]` when the device's control can be set and the record has no value
// for it yet: the first patch to record a shared device wins.
template <typename Value>
void captureInto(std::map<std::string, Value>& record, const std::string& uid, std::optional<bool> supported,
                 std::optional<Value> value) {
    if (!supported.value_or(false) || record.contains(uid) || !value) return;
    record.emplace(uid, *value);
}

// The current slots by id, a later duplicate replacing an earlier one.
using SlotIndex = std::map<UUID, const FilterSlot*>;

// The slot a stored filter becomes: the current slot of the same id and unit type with its loaded unit
// (each current slot taken once), else a new slot whose unit is still to load with the stored state.
// `refused` is set to why a loaded unit did not take the stored state.
FilterSlot sceneSlot(const PatchConfig::Filter& filter, const SlotIndex& current, std::set<const FilterSlot*>& reused,
                     std::optional<std::string>& refused) {
    const auto found = current.find(filter.id);
    if (found == current.end() || found->second->descriptor != filter.descriptor ||
        reused.contains(found->second)) {
        return FilterSlot::restored(filter);
    }
    reused.insert(found->second);
    FilterSlot slot = *found->second;
    slot.enabled = filter.enabled;
    slot.curatedID = filter.curatedID;
    if (!filter.state) return slot;
    // A unit already in the stored state is not touched at all.
    const auto currentState = slot.unit ? GraphStore::filterState(slot) : std::nullopt;
    if (currentState && *currentState == *filter.state) return slot;
    slot.savedState = filter.state;
    slot.refusedStateStart.reset();
    // A state the unit refuses leaves it as it is; the slot keeps the state to store.
    refused = slot.restoreSavedState();
    return slot;
}

}  // namespace

void GraphStore::captureSceneHardware(ScenarioHardware& record) const {
    const std::string own = ownDeviceUID();
    for (const auto& s : document_.sinks()) {
        if (s.uid == own) continue;
        const OutputControls controls = hardware_.outputControlsOf(s.uid);
        captureInto(record.outputVolumes, s.uid, controls.volumeSupported, controls.volume);
    }
    for (const auto& s : document_.sources()) {
        if (s.kind != PatchEndpoint::Kind::device) continue;
        const InputControls controls = hardware_.inputControlsOf(s.uid);
        captureInto(record.inputVolumes, s.uid, controls.volumeSupported, controls.volume);
        captureInto(record.inputMuted, s.uid, controls.muteSupported, controls.muted);
    }
}

void GraphStore::applyScene(const PatchConfig& stored) {
    const auto scope = edit();
    const PatchConfig config = StoredRanges::limited(stored);
    const auto before = document_.sceneTopology();

    for (const auto& s : document_.sources()) {
        const bool stays = std::any_of(config.sources.begin(), config.sources.end(),
                                       [&](const PatchEndpoint& e) { return e.uid == s.uid; });
        if (!stays) removeHardwareDSPModel(s.uid);
    }
    edit().takeOverScene(config);

    // Loaded units survive wherever the stored filter keeps its slot's id and unit type.
    SlotIndex current;
    for (const auto& chain : document_.chains())
        for (const auto& slot : chain.slots) current[slot.id] = &slot;
    std::set<const FilterSlot*> reused;
    std::vector<FilterChain> chains;
    for (const auto& stored : config.chains) {
        FilterChain chain{.id = stored.id,
                          .name = stored.name,
                          .enabled = stored.enabled,
                          .collapsed = stored.collapsed,
                          .gain = stored.gain};
        for (const auto& filter : stored.filters) {
            std::optional<std::string> refused;
            chain.slots.push_back(sceneSlot(filter, current, reused, refused));
            if (refused)
                keepRefusedState(chain.slots.back(), *refused);
            else
                LoadNotices::shared().withdraw(refusedStateNotice(filter.id));
        }
        chains.push_back(std::move(chain));
    }
    std::vector<std::shared_ptr<AudioUnitNode>> dropped;
    for (const auto& chain : document_.chains())
        for (const auto& slot : chain.slots)
            if (slot.unit && !reused.contains(&slot)) dropped.push_back(slot.unit);
    setChains(std::move(chains));
    // A scene is heard as it was recorded, as a load is: its cards keep the lanes it holds, with its cables.
    rewire(Routing::settled(document_));
    // The dropped units' engine nodes go with the rebuild that a changed chain brings.
    if (!dropped.empty()) services_.editors.close(dropped);

    if (config.outputGain != document_.outputGain()) setOutputGain(config.outputGain);
    if (config.outputMuted != document_.outputMuted()) setOutputMuted(config.outputMuted);

    loadPendingUnits();
    refreshOutputVolumes();
    refreshInputControls();
    updateWarning();
    notifyMutation();

    if (!isRunning_) {
        applyBypasses();
        pruneTapsToOwnedCards();
        return;
    }
    const auto slots = allFilterSlots();
    const bool unitsMissing =
        std::any_of(slots.begin(), slots.end(), [](const FilterSlot& s) { return !s.unit && !s.loadFailed; });
    if (document_.sceneTopology() != before || unitsMissing) {
        rebuild("Szene");
        return;
    }
    applySourceGains();
    applySourceDucks();
    applySourceAGC();
    applyBypasses();
    applyOutputVolume();
    if (run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
    FWLog::info(FWLog::Category::graph, tagged("Szene") + " live übernommen — kein Neuaufbau");
}

void GraphStore::applySceneHardware(const ScenarioHardware& hardware) {
    const auto scope = edit();
    for (const auto& s : document_.sinks()) {
        const OutputControls controls = hardware_.outputControlsOf(s.uid);
        if (!controls.volumeSupported.value_or(false)) continue;
        const auto stored = hardware.outputVolumes.find(s.uid);
        if (stored == hardware.outputVolumes.end()) continue;
        const float v = stored->second;
        const bool muted = controls.muted.value_or(false);
        if (v <= kSilentVolume) {
            if (!muted) toggleOutputMute(s.uid);
        } else if (muted || std::abs(controls.volume.value_or(-1.0f) - v) > kVolumeTolerance) {
            setOutputVolume(s.uid, v);
        }
    }
    for (const auto& s : document_.sources()) {
        if (s.kind != PatchEndpoint::Kind::device) continue;
        const InputControls controls = hardware_.inputControlsOf(s.uid);
        if (controls.volumeSupported.value_or(false)) {
            if (const auto v = hardware.inputVolumes.find(s.uid);
                v != hardware.inputVolumes.end() &&
                std::abs(controls.volume.value_or(-1.0f) - v->second) > kVolumeTolerance)
                setInputVolume(s.uid, v->second);
        }
        if (controls.muteSupported.value_or(false)) {
            if (const auto m = hardware.inputMuted.find(s.uid);
                m != hardware.inputMuted.end() && controls.muted.value_or(false) != m->second)
                toggleInputHWMute(s.uid);
        }
    }
}

}  // namespace fw
