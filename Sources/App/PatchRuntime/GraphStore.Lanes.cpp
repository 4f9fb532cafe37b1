// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/GraphStore.hpp"

#include <algorithm>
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

// A card moved into a lane (none: outside the lanes), in the document: the cable that carried it to (from)
// the old lane's pair goes unless the user edited it, one to (from) the new pair is ensured, and the
// untouched direct cables the new lane doubles go: an output hears each source through one path.

Placed placeSource(PatchDocument& document, const std::string& own, const std::string& uid,
                   std::optional<int> lane) {
    PatchDocument::Edit edit(document);
    const auto move = setLane(document, edit, true, uid, lane);
    if (!move) return Placed::unchanged;
    const std::optional<UUID>& chain = move->chain;
    // A chained source reaches its lane through its chain's route; an unchained one through its own.
    const std::optional<std::string> origin = chain ? std::nullopt : std::optional(uid);
    if (move->oldLane) {
        const auto& now = document.sources();
        const bool stillNeeded = chain && std::any_of(now.begin(), now.end(), [&](const PatchEndpoint& s) {
                                     return s.chainID == chain && s.laneIndex == move->oldLane;
                                 });
        if (!stillNeeded) edit.removeUntouchedRoute(origin, chain, std::nullopt, own, *move->oldLane);
    }
    if (!lane) return Placed::moved;
    const bool cable = edit.ensureRoute(origin, chain, std::nullopt, own, *lane);
    const std::vector<std::string> senders = origin ? document.routingSiblings(uid) : std::vector<std::string>{};
    edit.dropRoutesCarriedByLanes([&](const RouteConfig& r) {
        if (chain) return r.fromChain == chain && !r.fromSource;
        return !r.fromChain && r.fromSource && std::find(senders.begin(), senders.end(), *r.fromSource) != senders.end();
    });
    return cable ? Placed::withCable : Placed::moved;
}

Placed placeSink(PatchDocument& document, const std::string& own, const std::string& uid,
                 std::optional<int> lane) {
    // The own device carries the lanes; it cannot monitor one of them.
    if (uid == own) return Placed::unchanged;
    PatchDocument::Edit edit(document);
    const auto move = setLane(document, edit, false, uid, lane);
    if (!move) return Placed::unchanged;
    if (move->oldLane) edit.removeUntouchedRoute(std::nullopt, std::nullopt, move->oldLane, uid, 0);
    if (!lane) return Placed::moved;
    const bool cable = edit.ensureRoute(std::nullopt, std::nullopt, lane, uid, 0);
    edit.dropRoutesCarriedByLanes([&](const RouteConfig& r) { return r.toUID == uid; });
    return cable ? Placed::withCable : Placed::moved;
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
    for (const auto& member : members) {
        const auto found = std::find_if(sources.begin(), sources.end(),
                                        [&](const PatchEndpoint& s) { return s.uid == member; });
        if (found == sources.end() || found->chainID == chainID) continue;
        found->chainID = chainID;
        changed.insert(member);
    }
    if (changed.empty()) return;
    setSources(std::move(sources));
    if (chainID && chainIndex(*chainID)) {
        auto routes = document_.routes();
        dropCablesOfChained(routes, changed);
        setRoutes(std::move(routes));
    }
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
                routes.push_back(RouteConfig{.fromChain = chainID, .toUID = r.toUID, .toPair = r.toPair});
        }
    }
    if (changed.empty()) return;
    dropCablesOfChained(routes, changed);
    setSources(std::move(sources));
    setRoutes(std::move(routes));
    // A cable to a lane output that came from the source doubles the lane's once the chain feeds both.
    edit().dropRoutesCarriedByLanes([&](const RouteConfig& r) { return r.fromChain == chainID && !r.fromSource; });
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
    edit().setCardColumns(std::move(*outcome.columns));
    // The lanes follow as the edit ends; the columns alone are worth a save too.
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
    // A card the user placed takes its lane at once.
    if (columnsStored) {
        alignLanes(now);
        return;
    }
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
