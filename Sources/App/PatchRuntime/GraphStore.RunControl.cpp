// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <fmt/format.h>

#include "App/EffectEditors/AUEditor.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "FerrowaveCore/Devices/MicrophonePermission.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

void GraphStore::stop() {
    const auto scope = edit();
    run_.setPendingStart(false);
    // The start that waited for its units is off, and with it the word that it comes soon.
    dropUnitsLoadingWarning();
    run_.cancelTapWork();
    run_.cancelCaptureWatchdog();
    if (!excludedSourceUIDs_.empty()) setExcludedSourceUIDs({});
    run_.stopLevelTimer();
    retireEngine(nullptr);
    withdrawLoopbackFlows();
    pruneTapsToOwnedCards();
    releaseProgramTaps();
    // Stopping a stopped patch repeats the clean-up only: no log line, nothing to save.
    if (isRunning_) {
        FWLog::info(FWLog::Category::graph, tagged("stop"));
        setIsRunning(false);
        notifyMutation();
    } else {
        setIsRunning(false);
    }
    run_.clearMeters();
}

void GraphStore::releaseProgramTaps() {
    // A program's tap takes it off its own output; without a running engine nobody would hear it.
    if (const auto released = run_.releaseTaps({}); !released.empty())
        FWLog::info(FWLog::Category::taps,
                    fmt::format("Taps freigegeben (Patch gestoppt) — {}: Apps spielen wieder direkt",
                                fmt::join(released, ", ")));
    run_.setTappedObjects({});
    if (!activeTapBundleIDs_.empty()) setActiveTapBundleIDs({});
}

void GraphStore::toggleRun() {
    if (isRunning_)
        stop();
    else
        start();
}

void GraphStore::start() {
    const auto scope = edit();
    // A start by hand tries every device source again, also those the watchdog left out.
    setExcludedSourceUIDs({});
    rebuild("Start");
}

void GraphStore::requestMicAndRefresh(std::shared_ptr<const AudioDeviceLists> devices,
                                      std::shared_ptr<const ProgramLists> programs) {
    const auto scope = edit();
    const auto refreshed = [&] {
        if (!devices) devices = AudioDeviceLists::current(hardware_.deviceLists());
        if (!programs) programs = ProgramLists::current(hardware_.programLists());
        refresh(std::move(devices), std::move(programs));
    };
    switch (MicrophonePermission::status()) {
        case MicrophonePermission::Status::restricted:
        case MicrophonePermission::Status::denied:
            setMicDenied(true);
            refreshed();
            break;
        case MicrophonePermission::Status::authorized:
            setMicDenied(false);
            refreshed();
            break;
        case MicrophonePermission::Status::notDetermined:
            // The answer comes from another thread, possibly after the patch was removed.
            MicrophonePermission::request([weak = weakRef()](bool granted) {
                DispatchQueue::main().async([weak, granted] {
                    GraphStore* self = weak.get();
                    if (!self) return;
                    const auto scope = self->edit();
                    self->setMicDenied(!granted);
                    self->refresh();
                });
            });
            break;
    }
}

void GraphStore::releaseHardwareDSPObservers() {
    const auto scope = edit();
    for (const auto& [uid, model] : hardwareDSPModels_)
        if (model) model->stopObserving();
    setHardwareDSPModels({});
}

bool GraphStore::reloadUnit(const AudioUnitNode& unit) {
    const auto scope = edit();
    std::optional<UUID> slotID;
    for (const auto& chain : document_.chains())
        for (const auto& slot : chain.slots)
            if (!slotID && slot.unit.get() == &unit) slotID = slot.id;
    const auto at = slotID ? slotIndex(*slotID) : std::nullopt;
    if (!at) return false;

    // The settings go with the slot, so the unit loaded anew starts where this one stands.
    auto chains = document_.chains();
    FilterSlot& slot = chains[at->chain].slots[at->slot];
    slot.savedState = filterState(slot);
    const PatchEngine::Unit old = slot.unit;
    const AudioUnitDescriptor descriptor = slot.descriptor;
    setChains(chains);
    chains[at->chain].slots[at->slot].unit.reset();
    setChains(std::move(chains));

    services_.editors.close({old});
    FWLog::info(FWLog::Category::engine, "Filter neu laden: " + descriptor.name + " (Rückfall out-of-process)");
    loadUnit(*slotID, descriptor);
    return true;
}

std::shared_ptr<HardwareDSPStatusModel> GraphStore::hardwareDSPModel(std::string_view sourceUID) const {
    const auto found = hardwareDSPModels_.find(std::string(sourceUID));
    return found == hardwareDSPModels_.end() ? nullptr : found->second;
}

}  // namespace fw
