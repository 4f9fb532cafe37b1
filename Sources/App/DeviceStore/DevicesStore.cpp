// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/DevicesStore.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <utility>

#include "App/DeviceStore/ConfigTransfer.hpp"
#include "App/DeviceStore/ControlServers.hpp"
#include "App/Ducking/DuckCoordinator.hpp"
#include "App/EffectEditors/AUPresetStore.hpp"
#include "App/HardwareControl/HardwareDSPService.hpp"
#include "App/Hotkeys/HotkeyHookup.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Shell/AppLifecycle.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Devices/HardwareWatchers.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {

DevicesStore::DevicesStore(DevicesStoreServices services, LaunchOptions launch)
    : services_(services), scenarios_(std::make_unique<ScenarioStore>()) {
    // No patch of the program closes a circle through loopback devices with another.
    services_.patches.loopbackFlows = &loopbackFlows_;
    logLaunchState(launch);
    removeLeftoversOfKilledSaves();
    recordingHeldChanged_ = scenarios_->recordingHeldChanged.connect([](bool held) {
        if (!held) LoadNotices::shared().withdraw(std::string(recordingHoldNotice));
    });
    load();
    // Converted against the default patch, the older scenarios would lose every patch they hold.
    if (!scenarios_->isRecordingHeld()) {
        std::vector<PatchConfig> base;
        for (const auto& patch : devices_) base.push_back(patch->snapshot());
        scenarios_->migrateLegacy(base);
    }
    services_.hotkeys.connect({.action = [weak = weakRef()](HotkeyAction action, bool pressed) {
                                   if (DevicesStore* self = weak.get()) self->perform(action, pressed);
                               },
                               .card = [weak = weakRef()](const HotkeyCard& card) {
                                   if (DevicesStore* self = weak.get()) self->performCard(card);
                               }});
    controlServer_ = services_.servers.makeControlServer(*this);
    debugServer_ = services_.servers.makeDebugServer(*this);
    watchDeviceAndProgramChanges();
    // At once: the patches' first reading of the devices is to find their own virtual devices there.
    syncDriverDevices(0, true);
    reloadObserver_ =
        services_.lifecycle.needsOutOfProcessReload.connect([weak = weakRef()](AudioUnitNode* unit) {
            if (DevicesStore* self = weak.get()) self->reloadOutOfProcess(unit);
        });
    terminateObserver_ = services_.lifecycle.willTerminate.connect([weak = weakRef()] {
        if (DevicesStore* self = weak.get()) self->applicationWillTerminate();
    });
}

DevicesStore::~DevicesStore() {
    saveTask_.cancel();
    // The coordinator must not walk a store that is gone.
    services_.ducking.setDevices(nullptr);
}

void DevicesStore::logLaunchState(const LaunchOptions& launch) {
    const bool safeMode =
        launch.optionKeyHeld || std::ranges::find(launch.arguments, "--safe-mode") != launch.arguments.end();
    if (safeMode) {
        PluginCrashGuard::setSafeModeThisLaunch(true);
        FWLog::info(FWLog::Category::engine,
                    "Abgesicherter Modus: Fremd-Plugins werden in diesem Start nicht geladen");
    }
    for (const auto& suspect : PluginCrashGuard::resolveSuspectsFromLastLaunch()) {
        const char* verdict = suspect.verdict == PluginCrashGuard::Verdict::skipped
                                  ? "übersprungen"
                                  : "ab jetzt out-of-process";
        FWLog::info(
            FWLog::Category::engine,
            fmt::format("Absturzschutz: Plugin {} beim letzten Start geladen, kurz darauf Absturz → {}",
                        suspect.id, verdict));
    }
}

void DevicesStore::removeLeftoversOfKilledSaves() {
    // The single-instance guard is held: a temporary file of a save in the user's data is this run's own
    // save under way (the scenarios, mended as they were read, are being saved already), which the removal
    // passes over, or was left by a run that ended during it.
    using std::chrono::seconds;
    namespace fs = std::filesystem;
    // The data folder may be a link the user made to keep it elsewhere; the folders of ours inside it may
    // not, and one that is a link is left alone.
    std::error_code error;
    const fs::path given = Paths::applicationSupport();
    const fs::path resolved = fs::weakly_canonical(given, error);
    const fs::path data = error ? given : resolved;
    std::vector<fs::path> removed;
    for (const auto& leftover : FileIO::removeLeftoverTemporariesIn(data, false, seconds(0)))
        removed.push_back(leftover.lexically_relative(data));
    for (const auto& folder : {AUPresetStore::folder(), ConfigTransfer::profilesFolder()}) {
        if (FileIO::linkOnTheWay(folder, folder / "x")) {
            FWLog::warn(FWLog::Category::app, fmt::format("{} ist eine Verknüpfung: darin wird nichts entfernt oder "
                                                          "geschrieben", folder.string()));
            continue;
        }
        for (const auto& leftover : FileIO::removeLeftoverTemporariesIn(folder, true, seconds(0)))
            removed.push_back(leftover.lexically_relative(given));
    }
    for (const auto& leftover : removed)
        FWLog::info(FWLog::Category::app,
                    fmt::format("Reste eines abgebrochenen Speicherns entfernt: {}", leftover.string()));
}

GraphStore* DevicesStore::device(const UUID& id) const {
    const auto index = indexOf(id);
    return index ? devices_[*index].get() : nullptr;
}

std::optional<std::size_t> DevicesStore::indexOf(const UUID& id) const {
    const auto found = indexByID_.find(id);
    if (found == indexByID_.end()) return std::nullopt;
    return found->second;
}

void DevicesStore::refreshEveryPatch(const std::function<void()>& pass) {
    if (duckingHeld_) return pass();
    duckingHeld_ = true;
    duckingAsked_ = false;
    pass();
    duckingHeld_ = false;
    if (std::exchange(duckingAsked_, false)) services_.ducking.refresh(false);
}

void DevicesStore::setSelectedID(std::optional<UUID> id) {
    selectedID_ = id;
    selectedIDChanged(selectedID_);
    changed();
}

GraphStore* DevicesStore::selected() const {
    return selectedID_ ? device(*selectedID_) : nullptr;
}

int DevicesStore::runningCount() const {
    return static_cast<int>(
        std::ranges::count_if(devices_, [](const auto& patch) { return patch->isRunning(); }));
}

void DevicesStore::bumpControlRevision() {
    if (controlRevision_ != std::numeric_limits<std::uint64_t>::max()) ++controlRevision_;
}

void DevicesStore::setDevices(std::vector<std::unique_ptr<GraphStore>> devices, const std::function<void()>& tell) {
    devices_ = std::move(devices);
    // Every change of a patch looks its patch up: with thousands of patches a walk of the list each time
    // would make a burst of changes (the first reading of the devices) quadratic.
    indexByID_.clear();
    for (std::size_t i = 0; i < devices_.size(); ++i) indexByID_.emplace(devices_[i]->id(), i);
    tell();
    devicesChanged();
    changed();
}

void DevicesStore::replaced(std::size_t before) {
    for (std::size_t i = before; i-- > 0;) patchRemoved(i);
    for (std::size_t i = 0; i < devices_.size(); ++i) patchInserted(i);
}

std::unique_ptr<GraphStore> DevicesStore::makePatch(const PatchConfig& config) const {
    // As stored: its lanes and their cables are what the user last heard, whatever its columns say.
    return std::make_unique<GraphStore>(config, services_.patches);
}

std::unique_ptr<GraphStore> DevicesStore::makePatch(std::string name, bool seedDefaults) const {
    return std::make_unique<GraphStore>(std::move(name), seedDefaults, services_.patches);
}

void DevicesStore::wire(GraphStore& patch) {
    patch.setOnMutation([weak = weakRef(), &patch] {
        if (DevicesStore* self = weak.get()) {
            self->bumpControlRevision();
            self->scheduleSave(&patch);
        }
    });
    std::vector<Subscription> subscriptions;
    subscriptions.push_back(patch.changed.connect(
        [weak = weakRef(), &patch, &ducking = services_.ducking](const PatchChange& change) {
            // A patch refreshed before it joins the list is told by its insertion.
            DevicesStore* self = weak.get();
            if (!self || !self->indexOf(patch.id())) return;
            if (self->duckingHeld_)
                self->duckingAsked_ = true;
            else
                ducking.patchChanged(patch, change);
            self->patchChanged(patch.id(), change);
        }));
    subscriptions.push_back(patch.publishedChanged.connect([weak = weakRef()] {
        if (DevicesStore* self = weak.get()) self->changed();
    }));
    childSubs_.insert_or_assign(patch.id(), std::move(subscriptions));
}

void DevicesStore::reloadOutOfProcess(AudioUnitNode* unit) {
    if (!unit) return;
    for (const auto& patch : devices_)
        if (patch->reloadUnit(*unit)) return;
}

void DevicesStore::applicationWillTerminate() {
    saveTask_.cancel();
    // Before stopping: each patch's saved running flag still says whether it ran, so it resumes next time.
    // At once: quitting may wait, and nothing queued may be lost with the process.
    save(true);
    // Stopping runs every patch's mutation hook; a save after it would record them all as stopped.
    disableSaving();
    stopAll();
    // Nothing runs on the main queue after this: engines still fading out stop now.
    PatchEngine::finishRetirements();
    PluginCrashGuard::clearAll();
    // The settings are written on a queue of their own; what is pending must not go with a hard exit.
    UserDefaults::standard().flush();
    // Presets and files the user asked for are still being written; neither a hard exit nor the queue's end
    // may drop them.
    SaveQueue::finishPending();
    if (PluginCrashGuard::thirdPartyLoadedInProcess()) {
        FWLog::info(FWLog::Category::engine,
                    "Beenden: Fremdplugins in-process geladen — harter Prozess-Exit nach dem Sichern");
        services_.lifecycle.exitImmediately(0);
    }
}

// --- What installing and removing the driver do with the patches ---------------------------------------

std::vector<DriverInstall::Devices::Patch> DevicesStore::patches() const {
    std::vector<Patch> result;
    for (const auto& patch : devices_) result.push_back({patch->id(), patch->isRunning()});
    return result;
}

void DevicesStore::start(const UUID& id) {
    if (GraphStore* patch = device(id)) patch->start();
}

void DevicesStore::stop(const UUID& id) {
    if (GraphStore* patch = device(id)) patch->stop();
}

std::vector<DuckPatch*> DevicesStore::duckPatches() const {
    std::vector<DuckPatch*> patches;
    for (const auto& patch : devices_) patches.push_back(patch.get());
    return patches;
}

void DevicesStore::disableSaving() {
    savingDisabled_ = true;
    saveTask_.cancel();
    firstUnsavedEdit_.reset();
    file_.dropHeld();
}

}  // namespace fw
