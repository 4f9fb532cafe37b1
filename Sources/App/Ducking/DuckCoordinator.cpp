// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Ducking/DuckCoordinator.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <utility>

#include "App/Ducking/DuckPatch.hpp"
#include "App/Ducking/DuckPatches.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

// Gives null for an id that is not in the list; isValid relies on that to drop targets of deleted
// patches.
DuckPatch* storeWithID(const std::vector<DuckPatch*>& stores, const UUID& id) {
    const auto found = std::find_if(stores.begin(), stores.end(), [&](DuckPatch* s) { return s->id() == id; });
    return found == stores.end() ? nullptr : *found;
}

bool hasEndpoint(const std::vector<PatchEndpoint>& endpoints, std::string_view uid) {
    return std::any_of(endpoints.begin(), endpoints.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
}

// The name is fixed at the refresh that gathers the rule; a later renaming shows only after the
// next placement.
std::string ownerName(const DuckPatch& store, const PatchEndpoint& mic) {
    if (mic.displayName) return *mic.displayName;
    if (const auto device = store.inputDevice(mic.uid)) return device->name;
    return mic.uid;
}

// The name of the device a rule's microphone is shown by, when it has no name of its own.
std::string deviceNameOfOwner(const DuckPatch& store, const PatchEndpoint& e) {
    // Empty for every endpoint whose device name the placement does not use, so a renamed device
    // there does not count as a change. A disabled rule still counts as a rule here.
    if (e.kind != PatchEndpoint::Kind::device || !e.duckRule || e.displayName) return {};
    const auto device = store.inputDevice(e.uid);
    return device ? device->name : std::string();
}

}  // namespace

DuckCoordinator& DuckCoordinator::shared() {
    // Allocated and never deleted, so no destructor runs at program exit, when other statics may
    // already be gone.
    static DuckCoordinator* const coordinator = new DuckCoordinator(DuckBus::shared());
    return *coordinator;
}

DuckCoordinator::DuckCoordinator(DuckBus& bus) : bus_(bus) {}

// The sidechains stop after this body, when their map is destroyed. alive_ is declared last and
// therefore expires before them.
DuckCoordinator::~DuckCoordinator() { heartbeat_.cancel(); }

// Setting or clearing the list places nothing by itself; slots and sidechains stay as they are
// until a refresh.
void DuckCoordinator::setDevices(DuckPatches* devices) {
    // The device store lets go in its destructor, so the plain pointer never outlives it.
    if (!devices) {
        devices_ = nullptr;
        return;
    }
    // Asks for the list at each call, so every refresh walks the patches as they are then.
    devices_ = [devices]() -> std::optional<std::vector<DuckPatch*>> { return devices->duckPatches(); };
}

void DuckCoordinator::forgetShared() { shared().forgetEverything(); }

void DuckCoordinator::forgetEverything() {
    heartbeat_.cancel();
    heartbeat_ = {};
    sidechains_.clear();  // each stops and puts its slot back to 1.0
    // Also reaches the slots of rules that have no sidechain. It comes after the sidechains have
    // stopped, so none of them can write its slot again.
    for (const auto& [rule, slot] : slotByRule_) bus_.set(slot, 1.0f);
    devices_ = nullptr;
    slotByRule_.clear();
    ownerBySlot_.clear();
    params_.clear();
    unavailable_.clear();
    masks_.clear();
    seen_.clear();
    // Goes back to 0 without raising revisionChanged.
    revision_ = 0;
    lastCatalogPrint_.clear();
}

const DuckSidechain* DuckCoordinator::sidechain(const UUID& ruleID) const {
    const auto found = sidechains_.find(ruleID);
    return found == sidechains_.end() ? nullptr : found->second.get();
}

// Nothing and an empty list differ: without a list refresh leaves everything untouched, while an
// empty list makes it release every slot.
std::optional<std::vector<DuckPatch*>> DuckCoordinator::patchStores() const {
    if (!devices_) return std::nullopt;
    return devices_();
}

// A whole-patch target needs only the patch to exist. A source target is refused when its uid is
// the microphone's, in whichever patch it lies.
bool DuckCoordinator::isValid(const DuckTarget& target, std::string_view ownerUID,
                              const std::vector<DuckPatch*>& stores) {
    const DuckPatch* store = storeWithID(stores, target.patchId());
    if (!store) return false;
    if (const auto* sink = std::get_if<DuckTarget::Sink>(&target.target))
        return hasEndpoint(store->sinks(), sink->sinkUID);
    if (const auto* source = std::get_if<DuckTarget::Source>(&target.target))
        return source->sourceUID != ownerUID && hasEndpoint(store->sources(), source->sourceUID);
    return true;
}

// Judges by ownerBySlot_ alone, so serve must enter the owner as soon as it takes a slot. With 0
// and 2 held the answer is 1.
std::optional<int> DuckCoordinator::freeSlot() const {
    for (int slot = 0; slot < DuckBus::capacity; ++slot)
        if (!ownerBySlot_.contains(slot)) return slot;
    return std::nullopt;
}

// Leaves the entry in slotByRule_ to the caller, which is walking that map and whose key `ruleID`
// refers to.
void DuckCoordinator::release(const UUID& ruleID, int slot) {
    // Destroying the sidechain stops it; the slot is reset after its I/O procedure has gone.
    sidechains_.erase(ruleID);
    params_.erase(ruleID);
    ownerBySlot_.erase(slot);
    unavailable_.erase(ruleID);
    bus_.set(slot, 1.0f);
}

void DuckCoordinator::refresh(bool retryUnavailable) {
    const auto stores = patchStores();
    // Leaves before the heartbeat is scheduled, so once the list has gone the beat that is running
    // is the last.
    if (!stores) return;

    // Gather, in the patches' order and their sources' order: the first rule of an id wins.
    std::vector<Gathered> gathered;
    std::set<UUID> gatheredIDs;
    for (DuckPatch* store : *stores) {
        for (const PatchEndpoint& source : store->sources()) {
            if (source.kind != PatchEndpoint::Kind::device || !source.duckRule || !source.duckRule->enabled)
                continue;
            // A copy, so that leaving out targets never reaches the rule stored in the patch.
            DuckRule rule = *source.duckRule;
            std::erase_if(rule.targets,
                          [&](const DuckTarget& target) { return !isValid(target, source.uid, *stores); });
            // A rule without a valid target is not gathered and so loses its slot and sidechain
            // below. As this comes before the id is noted, it does not block a later rule with the
            // same id.
            if (rule.targets.empty()) continue;
            if (!gatheredIDs.insert(rule.id).second) {
                FWLog::warn(FWLog::Category::graph,
                            fmt::format("Absenken: Regel-ID {} doppelt — zweite Regel übersprungen",
                                        rule.id.uuidString()));
                continue;
            }
            gathered.push_back({std::move(rule), Owner{store->id(), source.uid, ownerName(*store, source)}});
        }
    }

    // Releasing comes before serving, so a slot freed here can go to a new rule in the same
    // refresh, even when all slots were taken.
    for (auto held = slotByRule_.begin(); held != slotByRule_.end();) {
        if (gatheredIDs.contains(held->first)) {
            ++held;
            continue;
        }
        release(held->first, held->second);
        // Erased only after release, which still reads the id through a reference into this entry.
        held = slotByRule_.erase(held);
    }

    std::set<UUID> unavailableBefore;
    for (const auto& [rule, uid] : unavailable_) unavailableBefore.insert(rule);

    // Served in walking order: when slots run out, the rules found last wait.
    std::map<UUID, Masks> next;
    // Only a served rule gets masks, so one whose microphone is unavailable lowers nothing. serve
    // has entered the slot whenever it returns true, so at() finds it.
    for (const Gathered& rule : gathered)
        if (serve(rule, retryUnavailable)) addMasks(next, rule, slotByRule_.at(rule.rule.id), *stores);

    // Every store is told, also one that no rule targets any more; the empty masks replace those
    // of the refresh before.
    for (DuckPatch* store : *stores) {
        const auto entry = next.find(store->id());
        if (entry == next.end())
            store->setExternalDucks({}, {});
        else
            store->setExternalDucks(entry->second.sources, entry->second.sinks);
    }
    masks_ = std::move(next);
    // Built anew rather than updated, so deleted patches leave no entry behind.
    seen_.clear();
    for (const DuckPatch* store : *stores) seen_.insert_or_assign(store->id(), seen(*store));

    std::set<UUID> unavailableNow;
    for (const auto& [rule, uid] : unavailable_) unavailableNow.insert(rule);
    auto print = catalogPrint(*stores);
    if (print != lastCatalogPrint_ || unavailableNow != unavailableBefore) {
        // The print, the masks and the revision are all stored before the signal, so a listener
        // that reads the coordinator finds the new state.
        lastCatalogPrint_ = std::move(print);
        ++revision_;
        revisionChanged(revision_);
    }

    scheduleHeartbeat();
}

void DuckCoordinator::patchChanged(const DuckPatch& patch, const PatchChange& change) {
    using Property = PatchChange::Property;
    // A device's name counts only for a rule's microphone without a name of its own.
    if (!change.contains(Property::name) && !change.contains(Property::sources) &&
        !change.contains(Property::sinks) && !change.contains(Property::inputs))
        return;
    // A patch that no placement has read yet has no entry and goes straight to refresh.
    if (const auto last = seen_.find(patch.id()); last != seen_.end() && readsAsSeen(patch, last->second)) return;
    refresh(false);
}

// Has to take in everything refresh reads of a patch, and readsAsSeen has to compare the same
// fields. A field missing from either would let a change of it pass without a new placement.
DuckCoordinator::SeenPatch DuckCoordinator::seen(const DuckPatch& store) {
    const auto endpoints = [&](const std::vector<PatchEndpoint>& list) {
        std::vector<SeenEndpoint> seen;
        seen.reserve(list.size());
        for (const PatchEndpoint& e : list)
            seen.push_back({e.uid, e.kind, e.displayName, e.duckRule, deviceNameOfOwner(store, e)});
        return seen;
    };
    return {store.name(), endpoints(store.sources()), endpoints(store.sinks())};
}

bool DuckCoordinator::readsAsSeen(const DuckPatch& store, const SeenPatch& seen) {
    // Compared in place: a fader move must not copy the patch's endpoints to find that nothing changed.
    const auto same = [&](const std::vector<PatchEndpoint>& list, const std::vector<SeenEndpoint>& last) {
        // With both ends given, lists of different length are unequal, and so are the same
        // endpoints in another order.
        return std::equal(list.begin(), list.end(), last.begin(), last.end(),
                          [&](const PatchEndpoint& e, const SeenEndpoint& s) {
                              return e.uid == s.uid && e.kind == s.kind && e.displayName == s.displayName &&
                                     e.duckRule == s.duckRule && deviceNameOfOwner(store, e) == s.deviceName;
                          });
    };
    return store.name() == seen.name && same(store.sources(), seen.sources) && same(store.sinks(), seen.sinks);
}

// Slot and owner are entered before the microphone is opened, so a rule whose microphone is
// missing keeps its slot and can start there later.
bool DuckCoordinator::serve(const Gathered& gathered, bool retryUnavailable) {
    const UUID& id = gathered.rule.id;
    int slot = 0;
    if (const auto held = slotByRule_.find(id); held != slotByRule_.end()) {
        slot = held->second;
    } else if (const auto free = freeSlot()) {
        slot = *free;
    } else {
        // A rule turned away leaves no mark, so each later refresh, at the latest the next
        // heartbeat, asks for a slot again.
        FWLog::warn(FWLog::Category::graph, fmt::format("Absenken: mehr als {} Regeln — Regel {} ignoriert",
                                                        DuckBus::capacity, id.uuidString()));
        return false;
    }
    slotByRule_[id] = slot;
    // Written at every refresh, since the rule may have moved to another microphone or the
    // microphone may have a new name.
    ownerBySlot_[slot] = gathered.owner;

    const DuckSidechain::Params params = sidechainParams(gathered.rule);
    const auto running = sidechains_.find(id);
    // Compares only the uid and does not ask whether the sidechain is still alive; beat removes
    // the dead ones before it refreshes.
    if (running != sidechains_.end() && running->second->deviceUID() == gathered.owner.uid) {
        // Same microphone: only new parameters, so the envelope runs on undisturbed.
        const auto recorded = params_.find(id);
        if (recorded == params_.end() || !(recorded->second == params)) {
            running->second->update(params);
            params_[id] = params;
        }
        return true;
    }

    // The mark counts only for the uid that failed. A rule marked for microphone A and now on B is
    // tried at once; one still on A waits for the heartbeat.
    if (!retryUnavailable) {
        const auto mark = unavailable_.find(id);
        if (mark != unavailable_.end() && mark->second == gathered.owner.uid) {
            bus_.set(slot, 1.0f);
            return false;
        }
    }

    // The old sidechain has to go before the new one starts, because both drive the same slot.
    if (running != sidechains_.end()) sidechains_.erase(running);  // stops it
    auto sidechain = DuckSidechain::create(gathered.owner.uid, slot, params, bus_);
    if (sidechain && sidechain->start()) {
        sidechains_[id] = std::move(sidechain);
        params_[id] = params;
        unavailable_.erase(id);
        return true;
    }
    // Notes which uid failed, so the next plain refresh does not try it again. The slot is set to
    // 1.0 because an earlier microphone may have left it lowered.
    unavailable_[id] = gathered.owner.uid;
    bus_.set(slot, 1.0f);
    return false;
}

void DuckCoordinator::addMasks(std::map<UUID, Masks>& next, const Gathered& gathered, int slot,
                               const std::vector<DuckPatch*>& stores) const {
    // The one is widened before the shift, as a plain int would not reach beyond slot 31; slots
    // have to stay below 64. Slots 0 and 3 on the same source give the mask 1001, which is 9.
    const std::uint64_t bit = std::uint64_t{1} << slot;
    // The targets were checked against the same `stores`, so the patch lookup for a whole-patch
    // target cannot come back null.
    for (const DuckTarget& target : gathered.rule.targets) {
        Masks& masks = next[target.patchId()];
        if (const auto* sink = std::get_if<DuckTarget::Sink>(&target.target)) {
            masks.sinks[sink->sinkUID] |= bit;
        } else if (const auto* source = std::get_if<DuckTarget::Source>(&target.target)) {
            masks.sources[source->sourceUID] |= bit;
        } else {
            // A whole patch is lowered at its inputs, the microphone itself left out.
            for (const PatchEndpoint& s : storeWithID(stores, target.patchId())->sources())
                if (s.uid != gathered.owner.uid) masks.sources[s.uid] |= bit;
            // Set even when the microphone is the patch's only source and nothing in it is
            // lowered.
            masks.patchBadge |= bit;
        }
    }
}

void DuckCoordinator::scheduleHeartbeat() {
    if (slotByRule_.empty()) {
        heartbeat_.cancel();
        heartbeat_ = {};
        return;
    }
    // A pending beat keeps its time, so frequent refreshes cannot push it back again and again.
    if (heartbeat_.isValid()) return;
    // Each call schedules a single beat; the refresh in that beat schedules the next. The weak
    // pointer is checked before `this` is touched, in case the coordinator has gone by then.
    heartbeat_ = DispatchQueue::main().asyncAfter(heartbeatInterval, [this, alive = std::weak_ptr(alive_)] {
        if (alive.expired()) return;
        beat();
    });
}

void DuckCoordinator::beat() {
    // Cleared first, so that scheduleHeartbeat at the end of the refresh does not take the beat
    // now running for a pending one.
    heartbeat_ = {};
    // A microphone that has gone delivers no more cycles, so its slot would hold its last gain.
    std::erase_if(sidechains_, [](const auto& entry) { return !entry.second->isAlive(); });
    // The rules whose sidechain was just dropped still hold their slots, so serve tries to reopen
    // their microphones there and marks them unavailable if that fails.
    refresh(true);
}

std::vector<std::string> DuckCoordinator::catalogPrint(const std::vector<DuckPatch*>& stores) {
    // Uid and name stay separate entries, so that no two different catalogues print alike.
    std::vector<std::string> print;
    for (const DuckPatch* store : stores) {
        print.push_back(store->id().uuidString());
        print.push_back(store->name());
        for (const PatchEndpoint& sink : store->sinks()) {
            // The prefixes "o:" and "i:" keep an output and a source with the same uid from
            // printing alike.
            print.push_back("o:" + sink.uid);
            print.push_back(sink.displayName.value_or(""));
        }
        for (const PatchEndpoint& source : store->sources()) {
            print.push_back("i:" + source.uid);
            print.push_back(source.displayName.value_or(""));
        }
    }
    return print;
}

}  // namespace fw
