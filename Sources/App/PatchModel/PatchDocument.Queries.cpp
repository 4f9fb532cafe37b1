// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>

#include <algorithm>

#include "App/PatchModel/EditRanges.hpp"
#include "App/PatchModel/PatchDocument.hpp"
#include "App/PatchModel/Routing.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {
namespace {

// The pointer leads into `items` itself, so it holds only until that vector is next changed. Of
// several matches the first wins, and no match gives null, which callers must test before use.
template <typename Item, typename Matches>
const Item* firstOf(const std::vector<Item>& items, Matches matches) {
    const auto found = std::find_if(items.begin(), items.end(), matches);
    return found == items.end() ? nullptr : &*found;
}

// The words of the loopback devices whose uid does not give them away by the driver's prefix.
bool namesLoopbackProduct(std::string_view uid) {
    // The first search respects case and the second does not: "blackhole2ch" matches, "ferrowave"
    // does not.
    return uid.find("Ferrowave") != std::string_view::npos || localizedCaseInsensitiveContains(uid, "BlackHole");
}

// An empty list gives empty text, so sceneTopology still writes a bare "src:" line for it.
std::string joined(const std::vector<std::string>& items) {
    return fmt::format("{}", fmt::join(items, ","));
}

// "-" stands for an absent value, so the fields of a topology line keep their places.
std::string optionalText(const std::optional<std::string>& text) {
    return text ? *text : "-";
}

std::string optionalText(const std::optional<UUID>& id) {
    return id ? id->uuidString() : "-";
}

std::string optionalText(const std::optional<int>& number) {
    return number ? std::to_string(*number) : "-";
}

}  // namespace

// --- Lookups ------------------------------------------------------------------------------------------

const PatchEndpoint* PatchDocument::source(std::string_view uid) const {
    return firstOf(sources_, [&](const PatchEndpoint& e) { return e.uid == uid; });
}

const PatchEndpoint* PatchDocument::sink(std::string_view uid) const {
    return firstOf(sinks_, [&](const PatchEndpoint& e) { return e.uid == uid; });
}

const RouteConfig* PatchDocument::route(const UUID& routeID) const {
    return firstOf(routes_, [&](const RouteConfig& r) { return r.id == routeID; });
}

const LinkGroup* PatchDocument::linkGroupWithID(const UUID& groupID) const {
    return firstOf(linkGroups_, [&](const LinkGroup& g) { return g.id == groupID; });
}

// The place comes from the distance between the found element and the start of the vector, so the
// third chain gives 2. The first chain gives an optional holding 0, which still tests true;
// syncRoutes and ensureRoute rely on that to ask whether a chain exists.
std::optional<int> PatchDocument::chainIndex(const UUID& chainID) const {
    const FilterChain* found = firstOf(chains_, [&](const FilterChain& c) { return c.id == chainID; });
    if (!found) return std::nullopt;
    return static_cast<int>(found - chains_.data());
}

std::optional<PatchDocument::SlotPosition> PatchDocument::slotIndex(const UUID& slotID) const {
    for (std::size_t c = 0; c < chains_.size(); ++c)
        for (std::size_t s = 0; s < chains_[c].slots.size(); ++s)
            if (chains_[c].slots[s].id == slotID) return SlotPosition{c, s};
    return std::nullopt;
}

// Returns a copy of the first group that lists the uid, whatever its kind. Callers that need a
// source group check the kind themselves, as routingSiblings does.
std::optional<LinkGroup> PatchDocument::linkGroup(std::string_view uid) const {
    for (const auto& group : linkGroups_)
        if (std::find(group.memberUIDs.begin(), group.memberUIDs.end(), uid) != group.memberUIDs.end())
            return group;
    return std::nullopt;
}

std::vector<FilterSlot> PatchDocument::allFilterSlots() const {
    std::vector<FilterSlot> slots;
    for (const auto& chain : chains_) slots.insert(slots.end(), chain.slots.begin(), chain.slots.end());
    return slots;
}

int PatchDocument::pairCount(std::string_view sinkUID) const {
    const PatchEndpoint* s = sink(sinkUID);
    // A stored count of 0 reads as 1, and one above the limit reads as the limit. A sink the patch
    // does not have gets the full limit.
    return s ? std::clamp(s->pairCount, 1, EditRanges::maxPairs) : EditRanges::maxPairs;
}

float PatchDocument::pairGain(std::string_view sinkUID, int pair) const {
    const PatchEndpoint* s = sink(sinkUID);
    // `pairGains` may be shorter than the number of pairs: with two gains stored, pair 2 plays at
    // unity.
    if (!s || pair < 0 || static_cast<std::size_t>(pair) >= s->pairGains.size()) return 1.0f;
    return s->pairGains[static_cast<std::size_t>(pair)];
}

bool PatchDocument::isPairMuted(std::string_view sinkUID, int pair) const {
    const PatchEndpoint* s = sink(sinkUID);
    // `pairMuted` lists the numbers of the muted pairs and is not indexed by pair, unlike
    // `pairGains`: {0, 2} mutes pairs 0 and 2 and leaves 1 open.
    return s && std::find(s->pairMuted.begin(), s->pairMuted.end(), pair) != s->pairMuted.end();
}

// A name of nothing but whitespace counts as no name.
bool PatchDocument::hasCustomPairName(const std::string& sinkUID, int pair) const {
    const PatchEndpoint* s = sink(sinkUID);
    return s && pair >= 0 && static_cast<std::size_t>(pair) < s->pairNames.size() &&
           !trimmingWhitespace(s->pairNames[static_cast<std::size_t>(pair)]).empty();
}

bool PatchDocument::pairIsFed(int pair) const {
    const auto fed = Routing::fedLanes(*this, Routing::plan(*this));
    return std::find(fed.begin(), fed.end(), pair) != fed.end();
}

// --- What an engine is built from ------------------------------------------------------------------------

std::vector<std::string> PatchDocument::engineSourceUIDs() const {
    std::vector<std::string> uids;
    for (const auto& s : sources_)
        if (s.kind == PatchEndpoint::Kind::device) uids.push_back(s.uid);
    // Sorted so that the order of the sources in the patch does not show; sceneTopology takes this
    // list over without sorting it again.
    std::sort(uids.begin(), uids.end());
    return uids;
}

std::vector<std::string> PatchDocument::engineSinkUIDs() const {
    // A disabled sink stays an engine output, silenced in the matrix, so switching it on needs no rebuild.
    const bool anyCarrying = std::any_of(sinks_.begin(), sinks_.end(),
                                         [](const PatchEndpoint& s) { return s.enabled && s.connected; });
    std::vector<std::string> uids;
    // One sink must be both enabled and connected before any is listed. With A connected but
    // disabled and B enabled but disconnected the result is empty; once A is enabled, a disabled
    // but connected C is listed along with it.
    if (!anyCarrying) return uids;
    for (const auto& s : sinks_)
        if (s.connected) uids.push_back(s.uid);
    return uids;
}

std::vector<PatchEndpoint> PatchDocument::engineAppSources() const {
    std::vector<PatchEndpoint> apps;
    std::copy_if(sources_.begin(), sources_.end(), std::back_inserter(apps),
                 [](const PatchEndpoint& s) { return s.kind == PatchEndpoint::Kind::app; });
    return apps;
}

// --- Routes that go together -------------------------------------------------------------------------------

std::vector<std::string> PatchDocument::routingSiblings(const std::string& sourceUID) const {
    // The result includes `sourceUID` itself and is never empty, so callers loop over it without a
    // special case for an ungrouped source.
    const auto group = linkGroup(sourceUID);
    if (group && group->kind == LinkGroup::Kind::source) return group->memberUIDs;
    return {sourceUID};
}

bool PatchDocument::removedWith(const RouteConfig& removed, const RouteConfig& candidate) const {
    if (candidate.id == removed.id) return true;
    // A chain or lane route goes alone; a source route takes the same cable of every group member.
    if (!removed.fromSource || !candidate.fromSource || candidate.fromChain) return false;
    // With A and B in one source group, removing A's cable to pair 0 of a sink takes B's cable to
    // that pair and leaves B's cable to pair 1. Gain, channels and mute are not compared, so a
    // sibling's adjusted cable goes too.
    const auto siblings = routingSiblings(*removed.fromSource);
    return std::find(siblings.begin(), siblings.end(), *candidate.fromSource) != siblings.end() &&
           candidate.fromPair == removed.fromPair && candidate.toUID == removed.toUID &&
           candidate.toPair == removed.toPair;
}

bool PatchDocument::isUntouched(const RouteConfig& route) {
    // The gain is compared exactly, so 0.999 already counts as touched.
    return route.fromChannel == RouteConfig::both && route.toChannel == RouteConfig::both && route.gain == 1.0f &&
           !route.muted;
}

// --- Scenes and the stored form -------------------------------------------------------------------------

std::vector<std::string> PatchDocument::sceneTopology() const {
    // Sources, apps and sinks are sorted, so their order in the patch does not change the result.
    // Chains, slots and routes keep their order, so moving one does. Names, gains and mutes are
    // left out.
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
        // "-" means echo cancelling is off, "std" that it is on with no output chosen; a source
        // "mic" without a chain in the latter state gives "s:mic>-|std".
        const std::string echo = !s.echoCancelEnabled ? "-" : s.echoOutputUID.value_or("std");
        group.push_back("s:" + s.uid + ">" + optionalText(s.chainID) + "|" + echo);
    }
    std::sort(group.begin(), group.end());
    topology.insert(topology.end(), group.begin(), group.end());

    // Each sink's connection is written here as well, so a change shows even while the "sink:"
    // line stays empty because no sink carries.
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
    // The route's id is part of the line, so an equal cable under a new id gives a different
    // topology.
    for (const auto& r : routes_)
        topology.push_back(fmt::format("r:{}|{}|{}|{}|{}|{}", r.id.uuidString(), optionalText(r.fromSource),
                                       optionalText(r.fromChain), optionalText(r.fromPair), r.toUID,
                                       r.toPair));
    return topology;
}

PatchConfig PatchDocument::snapshot(bool running) const {
    PatchConfig config{
        .id = id_,
        .name = name_,
        .sources = sources_,
        .sinks = sinks_,
        .outputGain = outputGain_,
        .outputMuted = outputMuted_,
        .icon = iconName_,
        .color = colorKey_,
        .running = running,
        .routes = routes_,
        .routesMigrated = routesMigrated_,
        .laneRoutesMigrated = laneRoutesMigrated_,
        .linkGroups = linkGroups_,
        .exclusiveRestoreUIDs = exclusiveRestoreUIDs_,
    };
    if (!cardColumns_.empty()) config.cardColumns = cardColumns_;
    for (const auto& chain : chains_) {
        PatchConfig::Chain stored{
            .id = chain.id, .name = chain.name, .enabled = chain.enabled, .collapsed = chain.collapsed, .gain = chain.gain};
        // Each slot goes through filterState, which asks a loaded unit for its current state, so a
        // snapshot holds what the units are set to now.
        for (const auto& slot : chain.slots)
            stored.filters.push_back(PatchConfig::Filter{.id = slot.id,
                                                         .descriptor = slot.descriptor,
                                                         .enabled = slot.enabled,
                                                         .state = filterState(slot),
                                                         .curatedID = slot.curatedID});
        config.chains.push_back(std::move(stored));
    }
    return config;
}

std::optional<std::vector<std::uint8_t>> PatchDocument::filterState(const FilterSlot& slot) {
    // A unit that has not loaded (or failed to) still owes the slot the state it was restored with, and
    // so does one that refused it and has not been changed since.
    if (slot.unit) {
        if (auto state = slot.unit->audioUnit()->fullState()) {
            PlistData bytes = PlistValue(std::move(*state)).toBinary();
            // While the unit still reports exactly the bytes in `refusedStateStart`, the saved
            // state is kept; the first change makes them differ, and the unit's own state is
            // stored from then on.
            if (slot.refusedStateStart && *slot.refusedStateStart == bytes) return slot.savedState;
            if (!bytes.empty()) return bytes;
        }
    }
    // Reached without a unit, without a state from it, or when the state turned into no bytes; the
    // result may itself be none.
    return slot.savedState;
}

// A sink is dropped only when its uid is also a source and names a loopback product. BlackHole on
// both sides loses its sink; BlackHole as a sink alone stays, and so does an ordinary interface on
// both sides.
std::vector<PatchEndpoint> PatchDocument::loopbackSafeSinks(const PatchConfig& config) {
    std::set<std::string> sourceUIDs;
    for (const auto& s : config.sources) sourceUIDs.insert(s.uid);
    std::vector<PatchEndpoint> sinks;
    // The "FW-" prefix is not tested here: a patch restored with its own device on both sides keeps it.
    for (const auto& s : config.sinks)
        if (!(sourceUIDs.contains(s.uid) && namesLoopbackProduct(s.uid))) sinks.push_back(s);
    return sinks;
}

bool PatchDocument::isLoopbackDevice(std::string_view uid) {
    // "FW-" counts only at the start of the uid, while the product words may stand anywhere in it.
    return uid.find("Ferrowave") != std::string_view::npos || uid.starts_with("FW-") ||
           localizedCaseInsensitiveContains(uid, "BlackHole");
}

}  // namespace fw
