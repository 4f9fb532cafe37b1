// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <cmath>

#include "App/EffectEditors/AUEditor.hpp"
#include "App/PatchModel/CuratedFilters.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Shell/AppSoundFeedback.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {
namespace {

// Edits a patch's filter chains: switches, unit parameters, gain, names, order, adding and
// removing. Edits to the chains copy the document's list, change the copy and hand it back through
// `setChains`, while held bypasses and parameter values go straight to the loaded units. Slots and
// chains are looked up by id on each call, and an id that is not found leaves everything as it
// was. New slots are stored before their units load, and removed units are kept in hand until
// their editors are closed.
constexpr std::string_view kMacro = "macro";

// The loaded unit's parameters; null while the slot has no unit or the unit none.
std::shared_ptr<AUParameterTree> parametersOf(const FilterSlot& slot) {
    // A slot can stand in the document without a unit, so callers have to expect null here.
    return slot.unit ? slot.unit->audioUnit()->parameterTree() : nullptr;
}

}  // namespace

// --- Switching filters and chains -----------------------------------------------------------------------

void GraphStore::setFilterEnabled(const UUID& slotID, bool enabled) {
    const auto scope = edit();
    const auto at = slotIndex(slotID);
    // An unknown slot or a switch already in the wanted position ends here, before the chain list
    // is copied or stored.
    if (!at || document_.chains()[at->chain].slots[at->slot].enabled == enabled) return;
    auto chains = document_.chains();
    chains[at->chain].slots[at->slot].enabled = enabled;
    setChains(std::move(chains));
    applyBypasses();
}

// Reads the stored switch and asks for its opposite; the setter opens a scope of its own inside
// this one.
void GraphStore::toggleFilter(const UUID& slotID) {
    const auto scope = edit();
    if (const auto at = slotIndex(slotID)) setFilterEnabled(slotID, !document_.chains()[at->chain].slots[at->slot].enabled);
}

// Makes a switched-off filter heard while held, without touching the stored switch. With patch and
// chain on and the slot off, holding gives bypass false and letting go gives true. A bypassed
// patch or a switched-off chain still wins over the hold. Once released, the expression equals
// `bypassRule`.
void GraphStore::holdFilter(const UUID& slotID, bool held) {
    const auto at = slotIndex(slotID);
    if (!at) return;
    const FilterChain& chain = document_.chains()[at->chain];
    const FilterSlot& slot = chain.slots[at->slot];
    if (!slot.unit) return;
    slot.unit->audioUnit()->setShouldBypassEffect(document_.isBypassed() || !chain.enabled || (!held && !slot.enabled));
}

// The counterpart of `holdFilter`: silences the filter's effect while held, whatever the switches
// say. Letting go works the bypass out again from the document, so no earlier state has to be
// remembered.
void GraphStore::holdBypass(const UUID& slotID, bool held) {
    const auto at = slotIndex(slotID);
    if (!at) return;
    const FilterChain& chain = document_.chains()[at->chain];
    const FilterSlot& slot = chain.slots[at->slot];
    if (slot.unit) slot.unit->audioUnit()->setShouldBypassEffect(held || bypassRule(chain, slot));
}

// Changes the chain's own switch only. The slots keep theirs, so switching the chain on again
// brings back the same mix of active and bypassed filters.
void GraphStore::setChainEnabled(const UUID& chainID, bool enabled) {
    const auto scope = edit();
    const auto index = chainIndex(chainID);
    if (!index || document_.chains()[*index].enabled == enabled) return;
    auto chains = document_.chains();
    chains[*index].enabled = enabled;
    setChains(std::move(chains));
    applyBypasses();
}

void GraphStore::toggleChainEnabled(const UUID& chainID) {
    const auto scope = edit();
    if (const auto index = chainIndex(chainID)) setChainEnabled(chainID, !document_.chains()[*index].enabled);
}

// One reason is enough to bypass: a unit works only with the patch not bypassed, its chain on and
// its slot on.
bool GraphStore::bypassRule(const FilterChain& chain, const FilterSlot& slot) const {
    return document_.isBypassed() || !chain.enabled || !slot.enabled;
}

// --- Parameters ---------------------------------------------------------------------------------------

bool GraphStore::setFilterParameter(const UUID& slotID, const std::string& parameterID, float value) {
    // NaN has to be stopped here: comparisons with it are false, so it would pass through both
    // clamps below and reach the unit.
    if (!std::isfinite(value)) return false;
    const auto at = slotIndex(slotID);
    if (!at) return false;
    const FilterSlot& slot = document_.chains()[at->chain].slots[at->slot];
    const auto tree = parametersOf(slot);
    // Values live in the unit, not in the slot. Without a loaded unit there is nowhere to put one,
    // and the caller learns it from false.
    if (!tree) return false;

    // A curated slot has one knob; its parameters move only along the knob's curve.
    if (const CuratedFilter* curated = CuratedFilters::filter(slot.curatedID)) {
        // The unit's real parameter ids are refused for a curated slot, so that no single
        // parameter can leave the curve.
        if (parameterID != kMacro) return false;
        // The knob runs from 0 to 1, so 1.4 counts as 1. The macro turns that one position into
        // the parameter values that are written.
        CuratedFilter::write(curated->macro.apply(std::clamp(static_cast<double>(value), 0.0, 1.0)), *tree);
        // The chain list is not stored anew for a parameter, so the change has to be reported
        // explicitly.
        notifyMutation();
        return true;
    }
    // The id has to yield an address and the unit has to know that address; failing either,
    // nothing is written.
    const auto address = parameterAddress(parameterID);
    AUParameter* parameter = address ? tree->parameterWithAddress(*address) : nullptr;
    if (!parameter) return false;
    // Out-of-range values are limited, not refused: with a range of 20 to 20000, a request for 5
    // sets 20 and still returns true.
    parameter->setValue(std::min(std::max(value, parameter->minValue()), parameter->maxValue()));
    notifyMutation();
    return true;
}

// Reads the live value from the unit by the same id rules as `setFilterParameter`. No value means
// an unknown slot, no loaded unit, or an id the slot does not offer.
std::optional<float> GraphStore::filterParameterValue(const UUID& slotID, const std::string& parameterID) const {
    const auto at = slotIndex(slotID);
    if (!at) return std::nullopt;
    const FilterSlot& slot = document_.chains()[at->chain].slots[at->slot];
    const auto tree = parametersOf(slot);
    if (!tree) return std::nullopt;

    if (const CuratedFilter* curated = CuratedFilters::filter(slot.curatedID)) {
        if (parameterID != kMacro) return std::nullopt;
        // The knob's position is not read from a stored value: one parameter is read and
        // `readBack` turns it into the position.
        const AUParameter* read = tree->parameterWithAddress(curated->macro.readAddress);
        if (!read) return std::nullopt;
        return static_cast<float>(curated->macro.readBack(read->value()));
    }
    const auto address = parameterAddress(parameterID);
    const AUParameter* parameter = address ? tree->parameterWithAddress(*address) : nullptr;
    if (!parameter) return std::nullopt;
    return parameter->value();
}

// Null stands both for an unknown slot and for one whose unit is not loaded.
PatchEngine::Unit GraphStore::effectUnit(const UUID& slotID) const {
    const auto at = slotIndex(slotID);
    return at ? document_.chains()[at->chain].slots[at->slot].unit : nullptr;
}

// --- Chain gain and name --------------------------------------------------------------------------------

void GraphStore::setChainGain(const UUID& chainID, float gain) {
    const auto scope = edit();
    const auto index = chainIndex(chainID);
    if (!index) return;
    // Limited first, so that the comparison below is between storable values: asking for more than
    // the limit while already at it counts as no change.
    const float limited = limitedGain(Preview::Of::chain, gain);
    // `storeGain` gets two steps, one for the document and one for the engine. The first captures
    // this method's locals by reference and so must run before the method returns. It gives false
    // when the gain is already stored.
    storeGain(
        {.of = Preview::Of::chain, .id = chainID},
        [&] {
            if (limited == document_.chains()[*index].gain) return false;
            auto chains = document_.chains();
            chains[*index].gain = limited;
            setChains(std::move(chains));
            return true;
        },
        [this] {
            // The gain reaches the engine by resolving the routes again, so no rebuild is needed
            // here.
            if (run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
        });
}

void GraphStore::renameChain(const UUID& chainID, const std::string& name) {
    const auto scope = edit();
    const auto index = chainIndex(chainID);
    // Trimmed before the check, so a name of spaces alone is refused and the old name stays.
    std::string trimmed = trimmingWhitespace(name);
    if (!index || trimmed.empty()) return;
    auto chains = document_.chains();
    chains[*index].name = std::move(trimmed);
    setChains(std::move(chains));
}

// --- Adding chains and filters ----------------------------------------------------------------------------

void GraphStore::addChain() {
    const auto scope = edit();
    // The number is the present count plus one: with two chains the new one is "Filter 3". Chains
    // are told apart by id, not by this name.
    const auto number = static_cast<long long>(document_.chains().size()) + 1;
    appendChain(FilterChain{.name = localizedFormat("Filter %lld", number)});
}

void GraphStore::addVoiceChain() {
    const auto scope = edit();
    FilterChain voice{.name = localized("Stimme"),
                      .slots = {FilterSlot{.descriptor = AudioUnitDescriptor::highPass()},
                                FilterSlot{.descriptor = AudioUnitDescriptor::voiceIsolation()}}};
    // The ids are noted as added before the slots enter the document and before their units load.
    for (const auto& slot : voice.slots) addedSlotIDs_.insert(slot.id);
    // A copy, because the chain is moved away on the next line while the ids and descriptors are
    // still needed for loading.
    const auto slots = voice.slots;
    appendChain(std::move(voice));
    // Loading comes last, when the slots already stand in the document under these ids.
    for (const auto& slot : slots) loadUnit(slot.id, slot.descriptor);
}

void GraphStore::addFilter(const AudioUnitDescriptor& descriptor, const UUID& chainID) {
    const auto scope = edit();
    const auto index = chainIndex(chainID);
    // An unknown chain ends the call before the crash guard is touched, so a failed attempt does
    // not lift a skip.
    if (!index) return;
    // Adding a unit by hand is the way back for one skipped after a crash.
    PluginCrashGuard::unskip(descriptor.id());
    appendSlot(*index, FilterSlot{.descriptor = descriptor});
}

// The slot carries the curated filter's id, which is what later limits its parameters to the
// single knob.
void GraphStore::addCuratedFilter(const CuratedFilter& curated, const UUID& chainID) {
    const auto scope = edit();
    if (const auto index = chainIndex(chainID))
        appendSlot(*index, FilterSlot{.descriptor = curated.descriptor, .curatedID = curated.id});
}

// Takes a position, not an id, and does not check it: the caller has to have looked it up in the
// current document.
void GraphStore::appendSlot(std::size_t chain, FilterSlot slot) {
    // Id and descriptor are copied out first, since the slot itself is moved into the list before
    // its unit is loaded.
    const UUID id = slot.id;
    const AudioUnitDescriptor descriptor = slot.descriptor;
    addedSlotIDs_.insert(id);
    auto chains = document_.chains();
    chains[chain].slots.push_back(std::move(slot));
    setChains(std::move(chains));
    loadUnit(id, descriptor);
}

// The chain is stored before its routes are worked out, because `routesForNewChain` is given only
// the document and the chain's id.
void GraphStore::appendChain(FilterChain chain) {
    const UUID id = chain.id;
    auto chains = document_.chains();
    chains.push_back(std::move(chain));
    setChains(std::move(chains));
    rewire(Routing::routesForNewChain(document_, id));
}

// --- Removing ---------------------------------------------------------------------------------------------

void GraphStore::removeFilter(const UUID& slotID) {
    const auto scope = edit();
    const auto at = slotIndex(slotID);
    if (!at) return;
    auto chains = document_.chains();
    auto& slots = chains[at->chain].slots;
    // Kept before the slot is erased: the editor and the running engine both still have to let go
    // of this unit.
    const PatchEngine::Unit unit = slots[at->slot].unit;
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(at->slot));
    addedSlotIDs_.erase(slotID);
    setChains(std::move(chains));
    if (unit) services_.editors.close({unit});

    if (!isRunning_) return;
    // The engine is first asked to take the unit out while running. If it declines, or the slot
    // never had a unit, the patch is rebuilt.
    if (unit && run_.engine() && run_.engine()->removeChainUnit(unit)) {
        FWLog::info(FWLog::Category::graph, "Filter live ausgehängt — kein Rebuild");
        notifyMutation();
        return;
    }
    rebuild("Filter entfernt");
}

// `to` names a gap in the list as it was before the move, from 0 to the list's size. With A B C D,
// moving 0 to gap 3 takes A out, shifts the gap to 2 and gives B C A D. The gaps on either side of
// the filter would change nothing and are turned away.
void GraphStore::moveFilter(const UUID& chainID, std::size_t from, std::size_t to) {
    const auto scope = edit();
    const auto index = chainIndex(chainID);
    if (!index) return;
    auto chains = document_.chains();
    auto& slots = chains[*index].slots;
    if (from >= slots.size() || to > slots.size() || to == from || to == from + 1) return;
    FilterSlot moving = std::move(slots[from]);
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(from));
    slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(to > from ? to - 1 : to), std::move(moving));
    setChains(std::move(chains));
}

// Kept apart from `moveFilter`, which changes only the document: several moves can thus share one
// rebuild.
void GraphStore::commitFilterOrder() {
    if (isRunning_) rebuild("Filter-Reihenfolge committed");
}

void GraphStore::removeChain(const UUID& chainID) {
    const auto scope = edit();
    const auto index = chainIndex(chainID);
    if (!index) return;

    // The sources the chain carried are heard by their own routes again, and keep the chain's targets.
    rewire(Routing::removeChain(document_, chainID));

    // Units are collected while the slots still exist; once the chain is erased, the document no
    // longer leads to them.
    std::vector<PatchEngine::Unit> units;
    for (const auto& slot : document_.chains()[*index].slots) {
        if (slot.unit) units.push_back(slot.unit);
        addedSlotIDs_.erase(slot.id);
    }
    auto chains = document_.chains();
    chains.erase(chains.begin() + *index);
    setChains(std::move(chains));
    if (!units.empty()) services_.editors.close(units);

    // Runs whether or not the rewiring changed a route, since the loss of the chain alone changes
    // the patch's structure.
    structuralEnding();
}

}  // namespace fw
