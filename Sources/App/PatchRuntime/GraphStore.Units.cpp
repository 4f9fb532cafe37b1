// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/LV2/LV2HostedUnit.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

// Scanning the installed components may take long; it never runs on the main queue.
DispatchQueue& catalogQueue() {
    static DispatchQueue queue("design.kelvane.ferrowave.unitcatalog");
    return queue;
}

// The text to show for a failed load, and whether the slot stays (a refusal of the crash guard or of
// safe mode, which a later launch or a new add may lift).
std::pair<std::string, bool> describeFailure(const std::exception_ptr& error, const AudioUnitDescriptor& descriptor) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const AudioUnitError& refusal) {
        return {refusal.description(), refusal.keepsSlot()};
    } catch (const std::exception& failure) {
        return {failure.what(), false};
    } catch (...) {
    }
    return {AudioUnitError::instantiationFailed(descriptor.name).description(), false};
}

}  // namespace

std::string GraphStore::refusedStateNotice(const UUID& slotID) { return "filterState:" + slotID.uuidString(); }

// --- The shared catalogue -------------------------------------------------------------------------------

void GraphStore::loadAvailableUnitsIfNeeded() {
    const auto scope = edit();
    if (!availableUnits_.empty()) return;
    if (!sharedUnitCatalog_.empty()) {
        setAvailableUnits(sharedUnitCatalog_);
        return;
    }
    const bool waiting = std::any_of(catalogWaiters_.begin(), catalogWaiters_.end(),
                                     [this](const WeakRef& waiter) { return waiter.get() == this; });
    if (!waiting) catalogWaiters_.push_back(weakRef());
    if (sharedCatalogLoading_) return;

    sharedCatalogLoading_ = true;
    catalogQueue().async([] {
        auto units = AudioUnitDescriptor::installedEffects();
        DispatchQueue::main().async([units = std::move(units)] {
            sharedUnitCatalog_ = units;
            sharedCatalogLoading_ = false;
            // Taken out first: a store that is told may ask again.
            const auto waiters = std::exchange(catalogWaiters_, {});
            for (const auto& waiter : waiters)
                if (GraphStore* store = waiter.get()) store->setAvailableUnits(units);
        });
    });
}

void GraphStore::forgetSharedUnitCatalog() {
    sharedUnitCatalog_.clear();
    catalogWaiters_.clear();
    sharedCatalogLoading_ = false;
}

// --- Loading a slot's unit ------------------------------------------------------------------------------

void GraphStore::loadUnit(const UUID& slotID, const AudioUnitDescriptor& descriptor) {
    if (!loadingUnitIDs_.insert(slotID).second) return;
    // The crash guard marks a foreign unit on disk while it loads, and is ended on every path.
    const bool foreign = descriptor.isThirdParty();
    if (foreign) PluginCrashGuard::begin(descriptor.id());
    descriptor.instantiate([weak = weakRef(), slotID, descriptor, foreign](std::shared_ptr<AudioUnit> unit,
                                                                          std::exception_ptr error) {
        if (GraphStore* self = weak.get()) {
            const auto scope = self->edit();
            if (unit)
                self->unitLoaded(slotID, descriptor, std::move(unit));
            else
                self->unitFailed(slotID, descriptor, error);
            self->loadingUnitIDs_.erase(slotID);
        }
        if (foreign) PluginCrashGuard::end(descriptor.id());
    });
}

void GraphStore::loadPendingUnits() {
    const auto scope = edit();
    std::vector<std::pair<UUID, AudioUnitDescriptor>> pending;
    for (const auto& chain : document_.chains())
        for (const auto& slot : chain.slots)
            if (!slot.unit && !loadingUnitIDs_.contains(slot.id)) pending.emplace_back(slot.id, slot.descriptor);
    for (const auto& [id, descriptor] : pending) loadUnit(id, descriptor);
}

void GraphStore::unitLoaded(const UUID& slotID, const AudioUnitDescriptor& descriptor,
                            std::shared_ptr<AudioUnit> loaded) {
    addedSlotIDs_.erase(slotID);
    const auto at = slotIndex(slotID);
    // A slot removed while its unit loaded drops the unit; a start that waited for it may go now.
    if (!at) {
        resumePendingStartIfReady();
        return;
    }

    auto chains = document_.chains();
    FilterSlot& slot = chains[at->chain].slots[at->slot];
    slot.unit = std::make_shared<AudioUnitNode>(std::move(loaded));
    slot.loadFailed = false;
    AudioUnit& unit = *slot.unit->audioUnit();
    // The saved state wins. One the unit refuses gives way to the curated start (or the unit's
    // defaults) but stays stored as it was until the user changes the unit.
    slot.refusedStateStart.reset();
    const auto refused = slot.restoreSavedState();
    if (!slot.savedState || refused)
        if (const CuratedFilter* curated = CuratedFilters::filter(slot.curatedID)) curated->applyInitialState(unit);
    if (refused)
        keepRefusedState(slot, *refused);
    else
        LoadNotices::shared().withdraw(refusedStateNotice(slot.id));
    unit.setShouldBypassEffect(bypassRule(chains[at->chain], slot));
    // A plug-in whose host process failed passes its input on; its slot is marked as not loaded, as a
    // failed load is, and keeps its saved state.
    unit.addPropertyListener(AudioUnitProperty::outOfProcessHostFailed,
                             [weak = weakRef(), slotID, name = descriptor.name](AudioUnitPropertyID, AudioUnitScope,
                                                                                 AudioUnitElement) {
                                 GraphStore* self = weak.get();
                                 const auto where = self ? self->slotIndex(slotID) : std::nullopt;
                                 if (!where) return;
                                 const auto scope = self->edit();
                                 auto marked = self->document_.chains();
                                 marked[where->chain].slots[where->slot].loadFailed = true;
                                 self->setChains(std::move(marked));
                                 self->setErrorMessage(AudioUnitError::instantiationFailed(name).description());
                             });
    setChains(std::move(chains));

    if (isRunning_) {
        // Units that load together bring the patch one rebuild, by the last of them.
        if (unitsStillLoading())
            run_.setPendingStart(true);
        else
            rebuild("Effekt geladen: " + descriptor.name);
    }
    resumePendingStartIfReady();
}

void GraphStore::keepRefusedState(FilterSlot& slot, const std::string& reason) {
    slot.keepRefusedState();
    const std::string name = slot.descriptor.name;
    FWLog::warn(FWLog::Category::engine,
                fmt::format("{} Filter-Zustand von {} nicht lesbar ({}) — Standardwerte, der gespeicherte Zustand "
                            "bleibt erhalten",
                            tagged("state"), name, reason));
    LoadNotices::shared().post(
        refusedStateNotice(slot.id),
        localizedFormat("Der gespeicherte Zustand von „%s“ in „%s“ ist nicht lesbar — der Filter startet mit "
                        "Standardwerten, der gespeicherte Zustand bleibt erhalten, bis du ihn änderst.",
                        name, this->name()));
}

void GraphStore::unitFailed(const UUID& slotID, const AudioUnitDescriptor& descriptor, std::exception_ptr error) {
    const auto [text, keepsSlot] = describeFailure(error, descriptor);
    setErrorMessage(text);
    FWLog::info(FWLog::Category::engine, "Filter laden fehlgeschlagen: " + descriptor.name + " — " + text);

    // Only a filter the user has just added goes: a stored one keeps its slot and its state, marked as
    // failed, so that a plug-in missing for a while does not cost the user the filter and its settings.
    const bool justAdded = addedSlotIDs_.erase(slotID) > 0;
    if (const auto at = slotIndex(slotID)) {
        auto chains = document_.chains();
        auto& slots = chains[at->chain].slots;
        if (keepsSlot || !justAdded)
            slots[at->slot].loadFailed = true;
        else
            slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(at->slot));
        setChains(std::move(chains));
    }
    resumePendingStartIfReady();
}

}  // namespace fw
