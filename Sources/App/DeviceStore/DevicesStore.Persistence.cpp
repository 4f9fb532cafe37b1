// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DevicesStore.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "App/DeviceStore/PatchFileRepair.hpp"
#include "App/Ducking/DuckCoordination.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/StoredName.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

constexpr auto saveDelay = std::chrono::milliseconds(500);
// Edits that never pause for the delay are still saved this long after the first of them. A crash is to
// lose no edit older than 2 s, and that bound is for the edit on the disk: the rest of it is left for a
// late main queue, the encoding, the write and the flush to disk, on a busy machine too.
constexpr auto longestSaveWait = std::chrono::milliseconds(1500);
constexpr const char* defaultPatchName = "Chat Clean";
/// Where the flow graph kept every patch's card columns before the patches held them.
constexpr std::string_view legacyCardColumnsKey = "graphGridColumnsV1";

/// What the patch file holds: the patches in the list's order.
Json encodePatches(const std::vector<std::shared_ptr<const PatchConfig>>& patches) {
    Json encoded = Json::array();
    for (const auto& patch : patches) encoded.push_back(JsonCoding::encode(*patch));
    return encoded;
}

}  // namespace

void DevicesStore::load() {
    std::vector<std::unique_ptr<GraphStore>> devices;
    // Missing and unreadable alike start from the default patch; the file keeps an unreadable one.
    const auto data = file_.read();
    std::optional<std::string> setAside;
    if (data) {
        PatchFileRepair repair;
        std::vector<PatchConfig> configs;
        std::string problem;
        try {
            // A value that does not read costs what it belongs to, never the other patches.
            configs = repair.read(JsonCoding::parseBounded(*data));
            if (configs.empty()) problem = "keine Geräte";
        } catch (const DecodingError& error) {
            problem = error.description();
        }
        if (problem.empty()) {
            if (takeLegacyCardColumns(configs)) scheduleSave();
            mend(*data, repair, configs);
            for (const auto& config : configs) devices.push_back(makePatch(config));
        } else {
            setAside = file_.setAside(*data, problem);
        }
    }
    if (devices.empty()) {
        devices.push_back(makePatch(defaultPatchName, true));
        // The scenarios hold the user's patches, this one is none of them: recorded into the active
        // scenario it would take their place there too. The file will hold this patch from the next
        // save on, so the hold lasts beyond this run; a file kept unread still holds the user's.
        const bool lasting = !file_.isKept() && (setAside || scenarios_->activeID());
        scenarios_->holdRecording(lasting, setAside.value_or(""));
    }
    tellRecordingHold();
    for (const auto& patch : devices) wire(*patch);
    setDevices(std::move(devices), [this] { replaced(0); });

    services_.ducking.setDevices(this);
    services_.ducking.migrateLegacy();
    services_.ducking.refresh(false);
    setSelectedID(devices_.front()->id());
}

void DevicesStore::mend(const std::vector<std::uint8_t>& data, PatchFileRepair& repair,
                        std::vector<PatchConfig>& configs) {
    repair.mend(configs);
    if (!repair.any()) return;
    // The file as it was stays beside the mended one: the next save writes what the user now sees.
    const auto aside = file_.setAside(data, "ausgebessert");
    scheduleSave();
    if (repair.cutNames > 0)
        FWLog::warn(FWLog::Category::app, fmt::format("{}: {} Namen länger als {} Zeichen gekürzt", fileName,
                                                      repair.cutNames, StoredName::maxCharacters));
    if (repair.ranges.any())
        FWLog::warn(FWLog::Category::app, fmt::format("{}: {}", fileName, StoredRanges::logText(repair.ranges)));
    if (!repair.incomplete.empty()) {
        FWLog::warn(FWLog::Category::app, fmt::format("{}: ohne ID, Namen oder Quellen gespeichert, mit Standardwerten "
                                                      "geladen: {}",
                                                      fileName, fmt::join(repair.incomplete, ", ")));
        // Recorded into the active scenario, such a patch would take the place of its good copy there.
        scenarios_->holdRecording(!file_.isKept(), aside.value_or(""), ScenarioStore::HoldCause::mendedPatches);
    }
    std::vector<std::string> told;
    if (repair.cutNames == 1)
        told.push_back(localizedFormat("Ein Name war länger als %d Zeichen und wurde gekürzt.",
                                       static_cast<int>(StoredName::maxCharacters)));
    else if (repair.cutNames > 1)
        told.push_back(localizedFormat("%d Namen waren länger als %d Zeichen und wurden gekürzt.",
                                       static_cast<int>(repair.cutNames), static_cast<int>(StoredName::maxCharacters)));
    if (repair.ranges.any()) told.push_back(StoredRanges::toldText(repair.ranges));
    // Incomplete patches are told with the hold they cause.
    if (told.empty()) return;
    std::string text = localized("Die gespeicherten Geräte wurden beim Start ausgebessert:");
    for (const auto& part : told) text += " " + part;
    if (aside) text += " " + localizedFormat("Die Datei liegt unverändert als „%s“ daneben.", *aside);
    LoadNotices::shared().post(std::string(fileName), text);
}

void DevicesStore::tellRecordingHold() {
    const ScenarioStore& scenarios = *scenarios_;
    if (!scenarios.isRecordingHeld()) return;
    const auto active = std::ranges::find_if(scenarios.scenarios(),
                                             [&](const Scenario& s) { return s.id == scenarios.activeID(); });
    const bool mended = scenarios.holdCause() == ScenarioStore::HoldCause::mendedPatches;
    if (active != scenarios.scenarios().end())
        FWLog::warn(FWLog::Category::app,
                    fmt::format("{}: das aktive Szenario „{}“ bleibt unverändert, bis ein Szenario aufgenommen oder "
                                "eine Konfiguration importiert wird",
                                mended ? "Unvollständig gespeicherte Geräte geladen" : "Ohne gespeicherte Geräte gestartet",
                                active->name));
    // A patch file kept unread is told as a save that cannot be made.
    if (!scenarios.isHoldLasting()) return;
    const std::string& aside = scenarios.heldSetAside();
    std::string text;
    if (mended)
        text = localized("Gespeicherte Geräte waren ohne ID, Namen oder Quellen gespeichert und starten mit "
                         "Standardwerten.");
    else if (aside.empty())
        text = localized("Es waren keine gespeicherten Geräte da — es gilt das Standard-Gerät.");
    else
        text = localizedFormat("Die gespeicherten Geräte waren nicht lesbar und liegen jetzt als „%s“ daneben — es "
                               "gilt das Standard-Gerät.",
                               aside);
    if (mended && !aside.empty())
        text += " " + localizedFormat("Die Datei liegt unverändert als „%s“ daneben.", aside);
    if (active != scenarios.scenarios().end())
        text += " " + localizedFormat("Das Szenario „%s“ bleibt unverändert, bis du ein Szenario aufnimmst oder "
                                      "eine Konfiguration importierst.",
                                      active->name);
    LoadNotices::shared().post(std::string(recordingHoldNotice), text);
}

bool DevicesStore::takeLegacyCardColumns(std::vector<PatchConfig>& configs) {
    auto& defaults = UserDefaults::standard();
    const auto text = defaults.stringValue(legacyCardColumnsKey);
    if (!text) return false;
    // Read once: from now on each patch keeps its own, and the setting is not written again.
    defaults.remove(legacyCardColumnsKey);
    return CardGrid::takeSharedMap(CardGrid::decode(*text), configs);
}

void DevicesStore::scheduleSave() { scheduleSave(nullptr); }

void DevicesStore::scheduleSave(const GraphStore* edited) {
    holdUnsaved(edited);
    const MonoTime now = Clock::now();
    if (!firstUnsavedEdit_) firstUnsavedEdit_ = now;
    const Duration left = *firstUnsavedEdit_ + longestSaveWait - now;
    saveTask_.cancel();
    saveTask_ = DispatchQueue::main().asyncAfter(std::clamp<Duration>(left, Duration::zero(), saveDelay),
                                                 [weak = weakRef()] {
                                                     if (DevicesStore* self = weak.get()) self->save();
                                                 });
}

void DevicesStore::holdUnsaved(const GraphStore* edited) {
    // Before the list is in place (a load that mends) there is nothing of the user's to hold, and after
    // the termination's save the patches stop, which is not to be kept.
    if (savingDisabled_ || devices_.empty()) return;
    const auto at = edited ? indexOf(edited->id()) : std::nullopt;
    // A patch not (or no longer) in the list is held with the list change that puts it there.
    if (edited && !at) return;
    {
        std::lock_guard lock(heldPatches_->mutex);
        auto& held = heldPatches_->patches;
        if (at && held.size() == devices_.size() && held[*at]->id == edited->id() && devices_[*at].get() == edited) {
            held[*at] = std::make_shared<const PatchConfig>(edited->snapshot());
        } else {
            held.clear();
            for (const auto& patch : devices_) held.push_back(std::make_shared<const PatchConfig>(patch->snapshot()));
        }
    }
    file_.hold([held = heldPatches_] {
        std::lock_guard lock(held->mutex);
        return encodePatches(held->patches);
    });
}

void DevicesStore::save(bool now) {
    firstUnsavedEdit_.reset();
    if (savingDisabled_) return;
    SceneState state = sceneState();
    recordActiveScenario(state);
    // A failed write is logged by the file and leaves it as it was; the driver follows regardless.
    if (now) {
        scenarios_->saveNow();
        file_.write(JsonCoding::encode(state.configs));
    } else {
        // What is saved is what is held from now on: a change that reached no mutation hook is not to be
        // undone by a patch's older snapshot when the program ends before the next save.
        std::vector<std::shared_ptr<const PatchConfig>> patches;
        for (auto& config : state.configs) patches.push_back(std::make_shared<const PatchConfig>(std::move(config)));
        {
            std::lock_guard lock(heldPatches_->mutex);
            heldPatches_->patches = patches;
        }
        file_.writeLater([patches = std::move(patches)] { return encodePatches(patches); });
    }
    syncDriverDevices(0, now);
}

void DevicesStore::recordActiveScenario(const SceneState& state) {
    // While the patch file is kept unwritten, the scenario is not written from the patches either.
    if (savingDisabled_ || file_.isKept()) return;
    scenarios_->recordActive(state.configs, state.hardware);
}

DevicesStore::SceneState DevicesStore::sceneState() const {
    SceneState state;
    for (const auto& patch : devices_) {
        patch->captureSceneHardware(state.hardware);
        state.configs.push_back(patch->snapshot());
    }
    return state;
}

}  // namespace fw
