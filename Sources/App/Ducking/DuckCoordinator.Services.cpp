// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "App/Ducking/DuckCoordinator.hpp"
#include "App/Ducking/DuckPatch.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Localization.hpp"

namespace fw {
namespace {

// Takes the first match, or gives null. The pointer leads into the vector passed in, so it holds
// only until that vector is changed or replaced.
const PatchEndpoint* endpoint(const std::vector<PatchEndpoint>& endpoints, std::string_view uid) {
    const auto found =
        std::find_if(endpoints.begin(), endpoints.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    return found == endpoints.end() ? nullptr : &*found;
}

}  // namespace

std::string DuckCoordinator::title(Group group) {
    switch (group) {
        case Group::patches: return localized("PATCHES · VIRTUELLE GERÄTE");
        case Group::outputs: return localized("AUSGÄNGE");
        case Group::sources: return localized("EINZELNE QUELLEN");
    }
    return {};
}

// Several sources may name the same microphone. With A and B both controlled by M, A's turn makes
// M's rule from A's threshold and amount; B's turn finds that rule in the store's current list and
// only adds B as a target, so B's own threshold and amount are lost.
void DuckCoordinator::migrateLegacy() {
    const auto stores = patchStores();
    if (!stores) return;
    for (DuckPatch* store : *stores) {
        // The sources as listed when the store's turn begins; each edit below replaces the store's list.
        const std::vector<PatchEndpoint> listed = store->sources();
        for (const PatchEndpoint& ducked : listed) {
            if (!ducked.duckControlUID) continue;
            // Refers into the copied list, so it stays readable after setDuckRule has replaced the
            // store's own.
            const std::string& controlUID = *ducked.duckControlUID;
            // A source that lowered itself becomes no rule: a microphone never lowers itself.
            const PatchEndpoint* mic = ducked.duckAmount > 0 && controlUID != ducked.uid
                                           ? endpoint(store->sources(), controlUID)
                                           : nullptr;
            if (mic && mic->kind == PatchEndpoint::Kind::device) {
                const DuckTarget target = DuckTarget::source(store->id(), ducked.uid);
                DuckRule rule;
                if (!mic->duckRule) {
                    rule = DuckRule::fromLegacy(ducked.duckThreshold, ducked.duckAmount, target);
                } else {
                    rule = *mic->duckRule;
                    // A target the rule already has is not added a second time.
                    if (std::find(rule.targets.begin(), rule.targets.end(), target) == rule.targets.end())
                        rule.targets.push_back(target);
                }
                store->setDuckRule(controlUID, rule);
            } else {
                FWLog::info(FWLog::Category::graph,
                            fmt::format("Absenken-Migration: {} ← {} entfällt (keine Geräte-Steuerquelle)",
                                        ducked.uid, controlUID));
            }
            // Reached for a dropped setting as well as for a converted one.
            store->clearLegacyDuck(ducked.uid);
        }
    }
}

// The entries are not sorted by group: for patches P and Q the order is P, Q, outputs of P,
// sources of P, outputs of Q, sources of Q. Whoever wants one group at a time has to select by
// `group`.
std::vector<DuckCoordinator::CatalogEntry> DuckCoordinator::catalog(const UUID& /*ownerStore*/,
                                                                    std::string_view ownerUID) const {
    const auto stores = patchStores();
    if (!stores) return {};
    std::vector<CatalogEntry> entries;
    for (const DuckPatch* store : *stores)
        entries.push_back({DuckTarget::patch(store->id()), Group::patches, store->name(), localized("ganzer Patch")});
    for (const DuckPatch* store : *stores) {
        const std::string detail = localizedFormat("in %s", store->name());
        for (const PatchEndpoint& sink : store->sinks()) {
            // The endpoint's own name wins, then the device's, then the uid. A name that is set
            // but empty counts as a name and gives an empty label.
            std::string label = sink.displayName ? *sink.displayName : "";
            if (!sink.displayName) {
                const auto device = store->outputDevice(sink.uid);
                label = device ? device->name : sink.uid;
            }
            entries.push_back({DuckTarget::sink(store->id(), sink.uid), Group::outputs, label, detail});
        }
        for (const PatchEndpoint& source : store->sources()) {
            if (source.uid == ownerUID) continue;
            std::string label = source.displayName ? *source.displayName : "";
            if (!source.displayName) {
                const auto device = store->inputDevice(source.uid);
                label = device ? device->name : source.uid;
            }
            entries.push_back({DuckTarget::source(store->id(), source.uid), Group::sources, label, detail});
        }
    }
    return entries;
}

// Expects a mask with at least one bit, which badges() checks before each call. While every slot
// reads 1.0 the lowest slot decides, so the badge names its microphone with 0 dB.
DuckBadge DuckCoordinator::badge(std::uint64_t mask) const {
    // The deciding slot holds the lowest gain, the lowest-numbered among equals.
    int deciding = std::countr_zero(mask);
    float gain = 1.0f;
    // Each round clears the lowest set bit: 1010 gives slot 1, then 1000 gives slot 3, then the
    // loop ends.
    for (std::uint64_t bits = mask; bits != 0; bits &= bits - 1) {
        const int slot = std::countr_zero(bits);
        const float slotGain = bus_.gain(slot);
        if (slotGain < gain) {
            gain = slotGain;
            deciding = slot;
        }
    }
    // Gains from 0.97 up count as not lowered. A gain of 0.5 gives -6 dB; the floor of 0.001 ends
    // the scale at -60 dB and keeps log10 away from zero.
    const int db = gain < 0.97f ? static_cast<int>(std::lround(20 * std::log10(std::max(gain, 0.001f)))) : 0;
    const auto owner = ownerBySlot_.find(deciding);
    return {db, owner == ownerBySlot_.end() ? "" : owner->second.name};
}

// The masks date from the last refresh, but the gains are read from the bus at each call, so the
// dB values move between refreshes.
DuckCoordinator::Badges DuckCoordinator::badges(const UUID& storeID) const {
    const auto found = masks_.find(storeID);
    if (found == masks_.end()) return {};
    const Masks& masks = found->second;
    Badges result;
    for (const auto& [uid, mask] : masks.sources)
        if (mask != 0) result[uid] = badge(mask);
    // The prefix keeps an output apart from a source with the same uid, which would otherwise
    // share one key.
    for (const auto& [uid, mask] : masks.sinks)
        if (mask != 0) result["sink:" + uid] = badge(mask);
    if (masks.patchBadge != 0) result["__patch__"] = badge(masks.patchBadge);
    return result;
}

std::string DuckCoordinator::debugJSON() const {
    // slotByRule_ is ordered by rule id, so the pairs are turned round and sorted to list the
    // rules by slot.
    std::vector<std::pair<int, UUID>> held;
    for (const auto& [rule, slot] : slotByRule_) held.emplace_back(slot, rule);
    std::sort(held.begin(), held.end());
    Json rules = Json::array();
    for (const auto& [slot, rule] : held) {
        const auto owner = ownerBySlot_.find(slot);
        rules.push_back(Json{{"rule", rule.uuidString()},
                             {"slot", slot},
                             {"mic", owner == ownerBySlot_.end() ? "" : owner->second.name},
                             {"gain", JsonCoding::fromFloat(bus_.gain(slot))},
                             {"unavailable", unavailable_.contains(rule)}});
    }
    // dump() throws on invalid UTF-8, so one such name empties the whole answer, not just its own
    // entry.
    try {
        return Json{{"rules", std::move(rules)}}.dump(2);
    } catch (const nlohmann::json::exception&) {
        // A microphone name that is not valid UTF-8.
        return "{}";
    }
}

}  // namespace fw
