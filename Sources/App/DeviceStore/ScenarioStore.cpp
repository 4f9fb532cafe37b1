// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/ScenarioStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

#include "App/PatchModel/StoredRanges.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/LenientDecoding.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/StoredName.hpp"
#include "Foundation/TextCompare.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

// Keeps the scenario list in memory and in a file, while the active id and a lasting hold of
// recording live in the user defaults. Construction reads the file, mends what it holds and then
// restores id and hold. Recording, renaming, removing and migrating change the list, signal it and
// queue a write; setScenarios() and setActive() leave writing the file to the caller. The current
// patches enter the active scenario through recordActive(), which a hold blocks until
// resumeRecording() or recordNew() ends it.
template <typename Value>
void mergeInto(std::map<std::string, Value>& stored, const std::map<std::string, Value>& given) {
    for (const auto& [key, value] : given) stored.insert_or_assign(key, value);
}

}  // namespace

// The file has to be loaded first: restoreActive() accepts an id only if it finds it in the list.
ScenarioStore::ScenarioStore() {
    load();
    restoreActive();
    restoreHold();
}

void ScenarioStore::load() {
    const auto data = file_.read();
    // Without data the list stays empty and no notice is posted.
    if (!data) return;
    try {
        // A value that does not read costs what it belongs to, never the other scenarios.
        const LenientDecoding reading;
        // Decoding finishes before the assignment, so a file that cannot be decoded leaves the
        // list empty. `reading` stays in scope because mend() asks it what could not be read.
        scenarios_ = JsonCoding::decode<std::vector<Scenario>>(JsonCoding::parseBounded(*data));
        mend(*data, reading);
    } catch (const DecodingError& error) {
        if (const auto aside = file_.setAside(*data, error.description()))
            LoadNotices::shared().post(
                std::string(fileName),
                localizedFormat("Die Szenarien waren nicht lesbar und liegen jetzt als „%s“ daneben — die Liste "
                                "der Szenarien beginnt leer.",
                                *aside));
    }
}

// Mends the list in place while counting the changes by kind, then writes one log line and one
// part of the notice for each kind that occurred.
void ScenarioStore::mend(const std::vector<std::uint8_t>& data, const LenientDecoding& reading) {
    std::size_t cut = 0;
    std::size_t newIDs = 0;
    std::set<UUID> taken;
    StoredRanges::Mended ranges;
    StoredRanges::noteUnread(ranges, reading);
    for (auto& scenario : scenarios_) {
        cut += StoredName::clip(scenario.name);
        // Two under one id would be removed, renamed and made active as one. The first keeps its id: the
        // active scenario is remembered by it.
        if (!taken.insert(scenario.id).second) {
            // Draws again until the id is unused so far. For ids A, B, A the third scenario gets a
            // new one and newIDs is 1.
            do scenario.id = UUID::random();
            while (!taken.insert(scenario.id).second);
            ++newIDs;
        }
        if (scenario.configs) {
            // Runs before the loop, so names and values of patches it leaves out are not counted
            // as mended.
            StoredRanges::keepFirstPatches(*scenario.configs, ranges);
            for (auto& config : *scenario.configs) {
                cut += fw::clipNames(config);
                ranges += StoredRanges::limit(config);
            }
        }
        if (scenario.hardware) ranges += StoredRanges::limit(*scenario.hardware);
        // The older form keeps gains of its own, laid over the patches when it is applied.
        for (auto& device : scenario.devices) {
            StoredRanges::limitGain(ranges, device.outputGain, scenario.name);
            for (auto& [id, route] : device.routes) StoredRanges::limitGain(ranges, route.gain, scenario.name);
        }
    }
    // An unchanged list leaves the file as it is and posts nothing.
    if (cut == 0 && newIDs == 0 && !ranges.any()) return;
    // The file as it was stays beside the one the next save writes.
    const auto aside = file_.setAside(data, cut > 0 ? "Namen gekürzt" : "ausgebessert");
    save();
    std::string text;
    if (cut > 0) {
        FWLog::warn(FWLog::Category::app,
                    fmt::format("{}: {} Namen länger als {} Zeichen gekürzt", fileName, cut, StoredName::maxCharacters));
        text = cut == 1 ? localizedFormat("Ein Name in den Szenarien war länger als %d Zeichen und wurde gekürzt.",
                                          static_cast<int>(StoredName::maxCharacters))
                        : localizedFormat("%d Namen in den Szenarien waren länger als %d Zeichen und wurden gekürzt.",
                                          static_cast<int>(cut), static_cast<int>(StoredName::maxCharacters));
    }
    if (newIDs > 0) {
        FWLog::warn(FWLog::Category::app, fmt::format("{}: {} Szenarien mit der ID eines anderen haben eine neue "
                                                      "bekommen",
                                                      fileName, newIDs));
        if (!text.empty()) text += " ";
        text += newIDs == 1 ? localized("Ein Szenario hatte dieselbe ID wie ein anderes und hat eine neue bekommen.")
                            : localizedFormat("%d Szenarien hatten dieselbe ID wie ein anderes und haben eine neue "
                                              "bekommen.",
                                              static_cast<int>(newIDs));
    }
    if (ranges.any()) {
        FWLog::warn(FWLog::Category::app, fmt::format("{}: {}", fileName, StoredRanges::logText(ranges)));
        if (!text.empty()) text += " ";
        text += localized("Die Szenarien wurden beim Laden ausgebessert:") + " " + StoredRanges::toldText(ranges);
    }
    // The notice names the copy only when setting it aside worked; the mended list is saved in
    // either case.
    if (aside) text += " " + localizedFormat("Die Datei liegt unverändert als „%s“ daneben.", *aside);
    LoadNotices::shared().post(std::string(fileName), text);
}

void ScenarioStore::restoreActive() {
    const auto stored = UserDefaults::standard().stringValue(activeScenarioIDKey);
    if (!stored) return;
    // A stale id is left stored: it goes with the next setActive().
    if (const auto id = UUID::fromString(*stored); id && find(*id)) activeID_ = id;
}

void ScenarioStore::restoreHold() {
    const auto stored = UserDefaults::standard().object(recordingHoldKey);
    // The key's presence is what marks a hold. An empty text still means held, just without a file
    // to name.
    if (!stored) return;
    recordingHeld_ = true;
    holdLasting_ = true;
    heldSetAside_ = stored->string().value_or("");
    if (UserDefaults::standard().object(recordingHoldMendedKey)) holdCause_ = HoldCause::mendedPatches;
}

// A second hold updates the cause but does not signal again. A call without `lasting` leaves an
// earlier lasting hold and its stored keys in place.
void ScenarioStore::holdRecording(bool lasting, std::string setAside, HoldCause cause) {
    const bool changed = !recordingHeld_;
    recordingHeld_ = true;
    holdCause_ = cause;
    if (lasting) {
        holdLasting_ = true;
        heldSetAside_ = std::move(setAside);
        auto& defaults = UserDefaults::standard();
        defaults.set(recordingHoldKey, PlistValue(heldSetAside_));
        // Clearing the key matters when an earlier hold was for mended patches; otherwise the next
        // start would restore that cause.
        if (cause == HoldCause::mendedPatches)
            defaults.set(recordingHoldMendedKey, PlistValue(true));
        else
            defaults.remove(recordingHoldMendedKey);
    }
    if (changed) recordingHeldChanged(true);
}

void ScenarioStore::resumeRecording() {
    if (holdLasting_) {
        UserDefaults::standard().remove(recordingHoldKey);
        UserDefaults::standard().remove(recordingHoldMendedKey);
    }
    // The fields are reset before the signal, so listeners see the hold fully gone. The exchange
    // keeps the signal from firing when nothing was held.
    holdLasting_ = false;
    holdCause_ = HoldCause::defaultPatch;
    heldSetAside_.clear();
    if (!std::exchange(recordingHeld_, false)) return;
    recordingHeldChanged(false);
}

void ScenarioStore::setScenarios(std::vector<Scenario> scenarios) {
    scenarios_ = std::move(scenarios);
    scenariosChanged(scenarios_);
}

void ScenarioStore::setActive(std::optional<UUID> id) {
    // Stored before the comparison below: if the defaults hold a stale id while activeID_ is
    // already none, setActive(none) still removes it.
    if (id)
        UserDefaults::standard().set(activeScenarioIDKey, PlistValue(id->uuidString()));
    else
        UserDefaults::standard().remove(activeScenarioIDKey);
    if (activeID_ == id) return;
    activeID_ = id;
    activeIDChanged(activeID_);
}

std::optional<Scenario> ScenarioStore::scenario(std::string_view name) const {
    const auto it = std::ranges::find_if(scenarios_, [&](const Scenario& s) { return equalsIgnoringCase(s.name, name); });
    if (it == scenarios_.end()) return std::nullopt;
    // Hands out a copy, so later changes to the list do not reach the caller.
    return *it;
}

void ScenarioStore::recordActive(const std::vector<PatchConfig>& configs, const ScenarioHardware& hardware) {
    if (!activeID_ || recordingHeld_) return;
    Scenario* active = find(*activeID_);
    // The active id may name a scenario that setScenarios() has dropped; then there is nothing to
    // record into.
    if (!active) return;
    // Merging starts from the stored values. Output volumes {A: 0.5, B: 0.8} given {A: 0.3} become
    // {A: 0.3, B: 0.8}, so a device unplugged now keeps its last volume.
    ScenarioHardware merged = active->hardware.value_or(ScenarioHardware{});
    mergeInto(merged.outputVolumes, hardware.outputVolumes);
    mergeInto(merged.inputVolumes, hardware.inputVolumes);
    mergeInto(merged.inputMuted, hardware.inputMuted);
    // A whole replacement: patches deleted since leave the scenario, new ones join it.
    active->configs = configs;
    active->hardware = std::move(merged);
    scenariosChanged(scenarios_);
    save();
}

UUID ScenarioStore::recordNew(std::string name, std::string icon, const std::vector<PatchConfig>& configs,
                              const ScenarioHardware& hardware) {
    // Has to come before setActive(), or the state would go into the new scenario instead of the
    // one being left. It also has to precede resumeRecording(), since a hold must still protect
    // the old scenario here.
    recordActive(configs, hardware);
    const UUID id = UUID::random();
    scenarios_.push_back(Scenario{
        .id = id,
        .name = std::move(name),
        .icon = std::move(icon),
        .configs = configs,
        .hardware = hardware,
    });
    scenariosChanged(scenarios_);
    // The scenario is already in the list when the active id is signalled, so listeners can look
    // it up.
    setActive(id);
    resumeRecording();
    save();
    return id;
}

void ScenarioStore::rename(const UUID& id, std::string name, std::string icon) {
    Scenario* scenario = find(id);
    if (!scenario) return;
    scenario->name = std::move(name);
    scenario->icon = std::move(icon);
    scenariosChanged(scenarios_);
    save();
}

void ScenarioStore::remove(const UUID& id) {
    if (std::erase_if(scenarios_, [&](const Scenario& s) { return s.id == id; }) > 0) scenariosChanged(scenarios_);
    if (activeID_ == id) setActive(std::nullopt);
    save();
}

// Having configurations marks a scenario as converted, so a second call skips it. With base
// patches P1, P2, P3 and states for P3 and P1, the result is P1, P3. A scenario whose states match
// no base patch gets an empty list, not none, and also counts as converted.
void ScenarioStore::migrateLegacy(const std::vector<PatchConfig>& base) {
    std::vector<std::string> converted;
    for (auto& scenario : scenarios_) {
        if (scenario.configs) continue;
        std::vector<PatchConfig> configs;
        for (const auto& config : base) {
            const auto state = std::ranges::find_if(scenario.devices,
                                                    [&](const ScenarioDeviceState& s) { return s.id == config.id; });
            if (state != scenario.devices.end()) configs.push_back(state->applied(config));
        }
        scenario.configs = std::move(configs);
        // The old states are dropped once converted, so the next save writes "devices" empty.
        scenario.devices.clear();
        converted.push_back(scenario.name);
    }
    if (converted.empty()) return;
    scenariosChanged(scenarios_);
    save();
    FWLog::info(FWLog::Category::graph,
                fmt::format("Szenarien ins Vollformat umgerechnet: {}", fmt::join(converted, ", ")));
}

void ScenarioStore::save() {
    // The list is copied into the closure, so changes made after this call cannot touch what the
    // save queue encodes.
    file_.writeLater([scenarios = scenarios_] { return JsonCoding::encode(scenarios); });
}

void ScenarioStore::saveNow() { file_.write(JsonCoding::encode(scenarios_)); }

// The pointer leads into the vector and is invalid once scenarios are added, removed or replaced;
// use it before any such change.
Scenario* ScenarioStore::find(const UUID& id) {
    const auto it = std::ranges::find_if(scenarios_, [&](const Scenario& s) { return s.id == id; });
    return it == scenarios_.end() ? nullptr : &*it;
}

}  // namespace fw
