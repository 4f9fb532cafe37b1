// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "App/PatchModel/ScenarioHardware.hpp"
#include "App/EffectEditors/AUEditor.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"

namespace fw {
namespace {

// A stored volume at or below this is silence: the sink is muted rather than driven to it.
constexpr float kSilentVolume = 0.0001f;
// Hardware within this of a stored volume is left alone: a scene switch writes no rounding noise.
constexpr float kVolumeTolerance = 0.005f;

// Copies `values[uid]` into `record[uid]` when the device's control can be set and the record has no
// value for it yet: the first patch to record a shared device wins.
template <typename Value>
void captureInto(std::map<std::string, Value>& record, const std::string& uid,
                 const GraphStore::Flags& support, const std::map<std::string, Value>& values) {
    const auto supported = support.find(uid);
    if (supported == support.end() || !supported->second || record.contains(uid)) return;
    if (const auto value = values.find(uid); value != values.end()) record.emplace(uid, value->second);
}

bool isSet(const GraphStore::Flags& flags, const std::string& uid) {
    const auto found = flags.find(uid);
    return found != flags.end() && found->second;
}

template <typename Value>
Value valueOr(const std::map<std::string, Value>& values, const std::string& uid, Value fallback) {
    const auto found = values.find(uid);
    return found == values.end() ? fallback : found->second;
}

std::string joined(const std::vector<std::string>& items) {
    return fmt::format("{}", fmt::join(items, ","));
}

std::string optionalText(const std::optional<std::string>& text) {
    return text ? *text : "-";
}

std::string optionalText(const std::optional<UUID>& id) {
    return id ? id->uuidString() : "-";
}

std::string optionalText(const std::optional<int>& number) {
    return number ? std::to_string(*number) : "-";
}

// The current slots by id, a later duplicate replacing an earlier one.
using SlotIndex = std::map<UUID, const FilterSlot*>;

// The slot a stored filter becomes: the current slot of the same id and unit type with its loaded unit
// (each current slot taken once), else a new slot whose unit is still to load with the stored state.
FilterSlot sceneSlot(const PatchConfig::Filter& filter, const SlotIndex& current,
                     std::set<const FilterSlot*>& reused) {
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
    if (slot.unit) {
        // A state that does not read as a dictionary leaves the unit as it is; the slot keeps it to store.
        const auto state = PlistValue::parse(*filter.state);
        if (state && state->dictionary()) slot.unit->audioUnit()->setFullState(*state->dictionary());
    }
    return slot;
}

}  // namespace

void GraphStore::captureSceneHardware(ScenarioHardware& record) const {
    const std::string own = ownDeviceUID();
    for (const auto& s : sinks_)
        if (s.uid != own) captureInto(record.outputVolumes, s.uid, outputVolumeSupport_, outputVolumes_);
    for (const auto& s : sources_) {
        if (s.kind != PatchEndpoint::Kind::device) continue;
        captureInto(record.inputVolumes, s.uid, inputVolumeSupport_, inputHWVolumes_);
        captureInto(record.inputMuted, s.uid, inputHWMuteSupport_, inputHWMuted_);
    }
}

std::vector<std::string> GraphStore::sceneTopology() const {
    std::vector<std::string> topology;
    topology.push_back("src:" + joined(engineSourceUIDs()));

    std::vector<std::string> apps;
    for (const auto& app : engineAppSources()) apps.push_back(app.uid);
    std::sort(apps.begin(), apps.end());
    topology.push_back("app:" + joined(apps));

    auto engineSinks = engineSinkUIDs();
    std::sort(engineSinks.begin(), engineSinks.end());
    topology.push_back("sink:" + joined(engineSinks));

    std::vector<std::string> group;
    for (const auto& s : sources_) {
        const std::string echo = !s.echoCancelEnabled ? "-" : s.echoOutputUID.value_or("std");
        group.push_back("s:" + s.uid + ">" + optionalText(s.chainID) + "|" + echo);
    }
    std::sort(group.begin(), group.end());
    topology.insert(topology.end(), group.begin(), group.end());

    group.clear();
    for (const auto& s : sinks_)
        group.push_back(fmt::format("k:{}|{}|{}", s.uid, s.connected ? "true" : "false", s.pairCount));
    std::sort(group.begin(), group.end());
    topology.insert(topology.end(), group.begin(), group.end());

    for (const auto& chain : chains_) {
        std::vector<std::string> slots;
        for (const auto& slot : chain.slots) slots.push_back(slot.id.uuidString());
        topology.push_back("c:" + chain.id.uuidString() + "|" + joined(slots));
    }
    for (const auto& r : routes_)
        topology.push_back(fmt::format("r:{}|{}|{}|{}|{}|{}", r.id.uuidString(), optionalText(r.fromSource),
                                       optionalText(r.fromChain), optionalText(r.fromPair), r.toUID,
                                       r.toPair));
    return topology;
}

void GraphStore::applyScene(const PatchConfig& config) {
    const auto before = sceneTopology();

    for (const auto& s : sources_) {
        const bool stays = std::any_of(config.sources.begin(), config.sources.end(),
                                       [&](const PatchEndpoint& e) { return e.uid == s.uid; });
        if (!stays) removeHardwareDSPModel(s.uid);
    }
    setSources(config.sources);
    sinks_ = loopbackSafeSinks(config);
    ensureOwnDeviceSink();
    sinksChanged(sinks_);

    // Loaded units survive wherever the stored filter keeps its slot's id and unit type.
    SlotIndex current;
    for (const auto& chain : chains_)
        for (const auto& slot : chain.slots) current[slot.id] = &slot;
    std::set<const FilterSlot*> reused;
    std::vector<FilterChain> chains;
    for (const auto& stored : config.chains) {
        FilterChain chain{.id = stored.id,
                          .name = stored.name,
                          .enabled = stored.enabled,
                          .collapsed = stored.collapsed,
                          .gain = stored.gain};
        for (const auto& filter : stored.filters) chain.slots.push_back(sceneSlot(filter, current, reused));
        chains.push_back(std::move(chain));
    }
    std::vector<std::shared_ptr<AudioUnitNode>> dropped;
    for (const auto& chain : chains_)
        for (const auto& slot : chain.slots)
            if (slot.unit && !reused.contains(&slot)) dropped.push_back(slot.unit);
    setChains(std::move(chains));
    // The dropped units' engine nodes go with the rebuild that a changed chain brings.
    if (!dropped.empty()) services_.editors.close(dropped);

    setRoutes(config.routes);
    setLinkGroups(config.linkGroups);
    exclusiveRestoreUIDs_ = config.exclusiveRestoreUIDs;
    // A scene never takes a migration back: it would run again on a configuration that has had it.
    routesMigrated_ = routesMigrated_ || config.routesMigrated || !config.routes.empty();
    laneRoutesMigrated_ = laneRoutesMigrated_ || config.laneRoutesMigrated;

    if (config.outputGain != outputGain_) setOutputGain(config.outputGain);
    if (config.outputMuted != outputMuted_) setOutputMuted(config.outputMuted);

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
    if (sceneTopology() != before || unitsMissing) {
        rebuild("Szene");
        return;
    }
    applySourceGains();
    applySourceDucks();
    applySourceAGC();
    applyBypasses();
    applyOutputVolume();
    if (engine_) engine_->applyMatrixRoutes(resolveRoutes());
    FWLog::info(FWLog::Category::graph, tagged("Szene") + " live übernommen — kein Neuaufbau");
}

void GraphStore::applySceneHardware(const ScenarioHardware& hardware) {
    for (const auto& s : sinks_) {
        if (!isSet(outputVolumeSupport_, s.uid)) continue;
        const auto stored = hardware.outputVolumes.find(s.uid);
        if (stored == hardware.outputVolumes.end()) continue;
        const float v = stored->second;
        const bool muted = isSet(outputHWMuted_, s.uid);
        if (v <= kSilentVolume) {
            if (!muted) toggleOutputMute(s.uid);
        } else if (muted || std::abs(valueOr(outputVolumes_, s.uid, -1.0f) - v) > kVolumeTolerance) {
            setOutputVolume(s.uid, v);
        }
    }
    for (const auto& s : sources_) {
        if (s.kind != PatchEndpoint::Kind::device) continue;
        if (isSet(inputVolumeSupport_, s.uid)) {
            if (const auto v = hardware.inputVolumes.find(s.uid);
                v != hardware.inputVolumes.end() &&
                std::abs(valueOr(inputHWVolumes_, s.uid, -1.0f) - v->second) > kVolumeTolerance)
                setInputVolume(s.uid, v->second);
        }
        if (isSet(inputHWMuteSupport_, s.uid)) {
            if (const auto m = hardware.inputMuted.find(s.uid);
                m != hardware.inputMuted.end() && isSet(inputHWMuted_, s.uid) != m->second)
                toggleInputHWMute(s.uid);
        }
    }
}

}  // namespace fw
