// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "App/PatchModel/EditRanges.hpp"
#include "App/Shell/AppSoundFeedback.hpp"

namespace fw {
namespace {

enum class Placed { unchanged, moved, withCable };

struct LaneMove {
    std::optional<int> oldLane;
    /// The source's chain, when it names one that exists.
    std::optional<UUID> chain;
};

// Sets the lane of the source (sink) in the edit; none when there is no such endpoint or it stands there.
std::optional<LaneMove> setLane(PatchDocument& document, PatchDocument::Edit& edit, bool source,
                                const std::string& uid, std::optional<int> lane) {
    // Only a lane some device can have: another would carry the card's cable past the matrix.
    if (lane && !EditRanges::isPair(*lane)) return std::nullopt;
    const auto& list = source ? document.sources() : document.sinks();
    const auto found = std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    if (found == list.end() || found->laneIndex == lane) return std::nullopt;
    PatchEndpoint moved = *found;
    const LaneMove move{std::exchange(moved.laneIndex, lane),
                        moved.chainID && document.chainIndex(*moved.chainID) ? moved.chainID : std::nullopt};
    const auto index = static_cast<std::size_t>(found - list.begin());
    if (source)
        edit.setSource(index, std::move(moved));
    else
        edit.setSink(index, std::move(moved));
    return move;
}

// A card moved into a lane (none: outside the lanes), in the document: the cable the lane rule made to
// (from) the old lane's pair goes, one to (from) the new pair is ensured. Nothing else is touched: where
// the new lane doubles a route of the card's own, the route is heard alone (GraphStore::resolveRoutes).

Placed placeSource(PatchDocument& document, const std::string& own, const std::string& uid,
                   std::optional<int> lane) {
    PatchDocument::Edit edit(document);
    const auto move = setLane(document, edit, true, uid, lane);
    if (!move) return Placed::unchanged;
    const std::optional<UUID>& chain = move->chain;
    // A chained source reaches its lane through its chain's route; an unchained one through its own, as
    // its group does.
    const std::optional<std::string> origin = chain ? std::nullopt : std::optional(uid);
    if (move->oldLane) {
        // The cable stays while another card it carries stands in the old lane: one of the chain's, or
        // one of the group's, whose members share their cables.
        const auto siblings = document.routingSiblings(uid);
        const auto& now = document.sources();
        const bool stillNeeded = std::any_of(now.begin(), now.end(), [&](const PatchEndpoint& s) {
            const bool carried = chain ? s.chainID == chain
                                       : std::find(siblings.begin(), siblings.end(), s.uid) != siblings.end();
            return carried && s.laneIndex == move->oldLane;
        });
        if (!stillNeeded && chain) edit.withdrawLaneRoute(std::nullopt, chain, std::nullopt, own, *move->oldLane);
        if (!stillNeeded && !chain)
            for (const auto& sibling : siblings)
                edit.withdrawLaneRoute(sibling, std::nullopt, std::nullopt, own, *move->oldLane);
    }
    if (!lane) return Placed::moved;
    return edit.ensureRoute(origin, chain, std::nullopt, own, *lane, RouteConfig::Maker::lane) ? Placed::withCable
                                                                                              : Placed::moved;
}

Placed placeSink(PatchDocument& document, const std::string& own, const std::string& uid,
                 std::optional<int> lane) {
    // The own device carries the lanes; it cannot monitor one of them.
    if (uid == own) return Placed::unchanged;
    PatchDocument::Edit edit(document);
    const auto move = setLane(document, edit, false, uid, lane);
    if (!move) return Placed::unchanged;
    if (move->oldLane) edit.withdrawLaneRoute(std::nullopt, std::nullopt, move->oldLane, uid, 0);
    if (!lane) return Placed::moved;
    return edit.ensureRoute(std::nullopt, std::nullopt, lane, uid, 0, RouteConfig::Maker::lane) ? Placed::withCable
                                                                                               : Placed::moved;
}

// A source on a chain is heard through the chain: its own cables go as it joins, not at the next start.
void dropCablesOfChained(std::vector<RouteConfig>& routes, const std::set<std::string>& chained) {
    std::erase_if(routes, [&](const RouteConfig& r) { return r.fromSource && chained.contains(*r.fromSource); });
}

}  // namespace

void GraphStore::setSourceChain(const std::string& sourceUID, const std::optional<UUID>& chainID) {
    const auto scope = edit();
    // Grouped sources share one chain, as they share their gain and cables.
    const auto group = linkGroup(sourceUID);
    const std::vector<std::string> members = group ? group->memberUIDs : std::vector{sourceUID};
    auto sources = document_.sources();
    std::set<std::string> changed;
    std::map<UUID, std::vector<std::string>> left;
    const bool joins = chainID && chainIndex(*chainID);
    for (const auto& member : members) {
        const auto found = std::find_if(sources.begin(), sources.end(),
                                        [&](const PatchEndpoint& s) { return s.uid == member; });
        if (found == sources.end() || found->chainID == chainID) continue;
        if (!joins && found->chainID && chainIndex(*found->chainID)) left[*found->chainID].push_back(member);
        found->chainID = chainID;
        changed.insert(member);
    }
    if (changed.empty()) return;
    setSources(std::move(sources));
    if (joins) {
        auto routes = document_.routes();
        dropCablesOfChained(routes, changed);
        setRoutes(std::move(routes));
    }
    // A source taken off its chain feeds the chain's targets directly: it stays heard where it was.
    for (const auto& [chain, uids] : left) edit().keepChainTargets(chain, uids);
    services_.sounds.play(AppSoundFeedback::Event::cableConnected);
    structuralEnding();
}

void GraphStore::weaveChain(const UUID& chainID, int lane) {
    const auto scope = edit();
    if (!chainIndex(chainID)) return;
    std::set<std::string> laneOutputs;
    for (const auto& k : document_.sinks())
        if (k.laneIndex == lane) laneOutputs.insert(k.uid);
    if (laneOutputs.empty()) return;

    auto sources = document_.sources();
    auto routes = document_.routes();
    const std::string own = ownDeviceUID();
    // A lane output monitoring the lane hears the lane's sources through its pair: the source's cable to
    // the pair carries it there as a cable to the output does. A woven source's cable to the pair passes
    // to the chain too, so that the pair keeps carrying it.
    const bool monitored = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
        return r.fromPair == lane && !r.fromSource && !r.fromChain && laneOutputs.contains(r.toUID);
    });
    std::set<std::string> changed;
    for (auto& s : sources) {
        if (s.laneIndex != lane || s.chainID) continue;
        // A source the user cabled by hand keeps the user's cables: it is not woven.
        const bool cabledByUser = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromSource == s.uid && r.madeBy == RouteConfig::Maker::user;
        });
        if (cabledByUser) continue;
        std::vector<RouteConfig> moved;
        bool toOutputs = false, toPair = false;
        for (const auto& r : routes) {
            if (r.fromSource != s.uid || r.fromChain || r.fromPair) continue;
            const bool intoPair = r.toUID == own && r.toPair == lane;
            if (!intoPair && !laneOutputs.contains(r.toUID)) continue;
            moved.push_back(r);
            (intoPair ? toPair : toOutputs) = true;
        }
        // Woven where it reaches an output of the lane: by a cable of its own, or through the pair.
        if (!toOutputs && !(toPair && monitored)) continue;
        s.chainID = chainID;
        changed.insert(s.uid);
        for (const auto& r : moved) {
            std::erase_if(routes, [&](const RouteConfig& other) { return other.id == r.id; });
            // The chain's cable starts untouched: the source route's gain and mute were the source's.
            const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& other) {
                return other.fromChain == chainID && other.toUID == r.toUID && other.toPair == r.toPair;
            });
            if (!present)
                routes.push_back(RouteConfig{.fromChain = chainID, .toUID = r.toUID, .toPair = r.toPair,
                                             .madeBy = r.madeBy == RouteConfig::Maker::lane ? r.madeBy
                                                                                            : RouteConfig::Maker::rule});
        }
    }
    if (changed.empty()) return;
    dropCablesOfChained(routes, changed);
    setSources(std::move(sources));
    setRoutes(std::move(routes));
    services_.sounds.play(AppSoundFeedback::Event::cableConnected);
    structuralEnding();
}

void GraphStore::setSourceLane(const std::string& sourceUID, std::optional<int> lane) {
    const auto scope = edit();
    const Placed placed = placeSource(document_, ownDeviceUID(), sourceUID, lane);
    if (placed == Placed::unchanged) return;
    if (placed == Placed::withCable) services_.sounds.play(AppSoundFeedback::Event::cableConnected);
    matrixEnding();
}

void GraphStore::setSinkLane(const std::string& sinkUID, std::optional<int> lane) {
    const auto scope = edit();
    const Placed placed = placeSink(document_, ownDeviceUID(), sinkUID, lane);
    if (placed == Placed::unchanged) return;
    if (placed == Placed::withCable) services_.sounds.play(AppSoundFeedback::Event::cableConnected);
    matrixEnding();
}

bool GraphStore::placeCard(const ElementRef& card, int column) {
    const auto key = CardGrid::key(card);
    if (!key || column > EditRanges::maxColumn) return false;
    column = std::max(column, 0);
    const auto scope = edit();
    const auto outcome = CardGrid::move(CardGrid::cells(document_, document_.cardColumns()), document_.cardColumns(),
                                        *key, column);
    if (!outcome.columns) return outcome.moved;
    // Only the cards the move places anew take the lanes under them: the card and one it changed places
    // with. A card the user did not move keeps its lane, wherever it stands.
    std::set<std::string> placed;
    for (const auto& [k, stored] : *outcome.columns) {
        const auto before = document_.cardColumns().find(k);
        if (before == document_.cardColumns().end() || before->second != stored) placed.insert(k);
    }
    edit().setCardColumns(std::move(*outcome.columns));
    const CardGrid::Lanes now = CardGrid::lanes(document_);
    CardGrid::Lanes moved;
    for (const auto& entry : now.sources)
        if (placed.contains(CardGrid::sourceKey(entry.first))) moved.sources.push_back(entry);
    for (const auto& entry : now.sinks)
        if (placed.contains(CardGrid::outputKey(entry.first))) moved.sinks.push_back(entry);
    alignLanes(moved);
    // The columns alone are worth a save too.
    notifyMutation();
    return true;
}

void GraphStore::keepLanesInStep(const PatchChange& pending) {
    const bool columnsStored = pending.contains(PatchChange::Property::cardColumns);
    const bool sourceCountChanged = pending.sources.added.size() != pending.sources.removed.size();
    const int pairs = lanePairCount();
    const bool pairsChanged = std::exchange(lanePairs_, pairs) != pairs;
    if (!columnsStored && !pairsChanged && !pending.sources.reordered() && !pending.sinks.reordered()) return;
    CardGrid::Lanes now = CardGrid::lanes(document_);
    const CardGrid::Lanes before = std::exchange(cardLanes_, now);
    // A card the user placed took its lane as it was placed (placeCard()); the others keep theirs.
    if (columnsStored) return;
    // Moved by other edits, a card in a patch not yet given its default routes keeps out of the lanes: its
    // lane cable would stand in for all the routes the first start gives every source.
    if (!document_.routesMigrated()) return;

    // A card counts as moved when the lane under it differs from the last edit's; a card that was not
    // there only when the number of sources changed (a replaced source stands where the old one stood).
    const auto moved = [](const auto& list, const auto& previous, bool newcomers) {
        std::vector<std::pair<std::string, std::optional<int>>> result;
        for (const auto& [uid, lane] : list) {
            const auto old = std::find_if(previous.begin(), previous.end(),
                                          [&](const auto& entry) { return entry.first == uid; });
            if (old == previous.end() ? newcomers : old->second != lane) result.emplace_back(uid, lane);
        }
        return result;
    };
    CardGrid::Lanes changed;
    if (pairsChanged || sourceCountChanged) changed.sources = moved(now.sources, before.sources, sourceCountChanged);
    if (pairsChanged) changed.sinks = moved(now.sinks, before.sinks, false);
    alignLanes(changed);
}

int GraphStore::lanePairCount() const {
    const PatchEndpoint* own = sink(ownDeviceUID());
    return own ? std::max(own->pairCount, 1) : 1;
}

void GraphStore::alignLanes(const CardGrid::Lanes& lanes) {
    const auto scope = edit();
    for (const auto& [uid, lane] : lanes.sources) setSourceLane(uid, lane);
    for (const auto& [uid, lane] : lanes.sinks) setSinkLane(uid, lane);
}

}  // namespace fw
