// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/Routing.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "App/PatchModel/EditRanges.hpp"

namespace fw::Routing {
namespace {

using Maker = RouteConfig::Maker;

/// The own device's lanes in use: its pair count, at least 1 (1 without its sink).
int lanesOf(const PatchDocument& d) {
    const PatchEndpoint* own = d.sink(d.ownDeviceUID());
    return own ? std::clamp(own->pairCount, 1, EditRanges::maxPairs) : 1;
}

bool isLane(const PatchDocument& d, std::optional<int> lane) { return lane && *lane >= 0 && *lane < lanesOf(d); }

/// The chain a source is heard through: its chain, when the patch has it.
std::optional<UUID> chainOf(const PatchDocument& d, const PatchEndpoint& source) {
    if (source.chainID && d.chainIndex(*source.chainID)) return source.chainID;
    return std::nullopt;
}

/// The two ends of a route, what tells one cable from another.
struct Ends {
    std::optional<std::string> fromSource;
    std::optional<UUID> fromChain;
    std::optional<int> fromPair;
    std::string toUID;
    int toPair = 0;

    static Ends of(const RouteConfig& r) { return {r.fromSource, r.fromChain, r.fromPair, r.toUID, r.toPair}; }
    bool matches(const RouteConfig& r) const {
        return r.fromSource == fromSource && r.fromChain == fromChain && r.fromPair == fromPair && r.toUID == toUID &&
               r.toPair == toPair;
    }
    RouteConfig route(Maker maker) const {
        return RouteConfig{.fromSource = fromSource, .fromChain = fromChain, .fromPair = fromPair, .toUID = toUID,
                           .toPair = toPair, .madeBy = maker};
    }
    friend bool operator==(const Ends&, const Ends&) = default;
};

bool holds(const std::vector<RouteConfig>& routes, const Ends& ends) {
    return std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) { return ends.matches(r); });
}

/// The cable of the lane a source stands in: from the source, or from the chain it is heard through.
Ends laneCable(const PatchDocument& d, const PatchEndpoint& source, int lane) {
    const auto chain = chainOf(d, source);
    return Ends{chain ? std::nullopt : std::optional(source.uid), chain, std::nullopt, d.ownDeviceUID(), lane};
}
/// The monitor cable of the lane an output stands in.
Ends monitorCable(const PatchEndpoint& sink, int lane) { return Ends{std::nullopt, std::nullopt, lane, sink.uid, 0}; }

/// The lane cable of every card standing in a lane, sources first, in list order: in the lanes in use, or
/// (`inUse` false) in any lane, also one the own device does not have now.
std::vector<Ends> wantedLaneCables(const PatchDocument& d, const std::vector<PatchEndpoint>& sources,
                                   const std::vector<PatchEndpoint>& sinks, bool inUse = true) {
    const auto counts = [&](std::optional<int> lane) { return inUse ? isLane(d, lane) : lane.has_value(); };
    std::vector<Ends> wanted;
    for (const auto& s : sources)
        if (counts(s.laneIndex)) wanted.push_back(laneCable(d, s, *s.laneIndex));
    const std::string own = d.ownDeviceUID();
    for (const auto& k : sinks)
        if (k.uid != own && counts(k.laneIndex)) wanted.push_back(monitorCable(k, *k.laneIndex));
    return wanted;
}

/// The cards that a cable carries into their lane: they leave it when it is cut or moved away.
void leaveLanesOf(const PatchDocument& d, const RouteConfig& cable, std::vector<PatchEndpoint>& sources,
                  std::vector<PatchEndpoint>& sinks) {
    const std::string own = d.ownDeviceUID();
    if (cable.fromPair) {
        if (cable.toPair != 0) return;
        for (auto& k : sinks)
            if (k.uid == cable.toUID && k.uid != own && k.laneIndex == cable.fromPair) k.laneIndex.reset();
        return;
    }
    if (cable.toUID != own) return;
    for (auto& s : sources) {
        if (s.laneIndex != cable.toPair) continue;
        const auto chain = chainOf(d, s);
        const bool carried = cable.fromChain ? chain == cable.fromChain : !chain && cable.fromSource == s.uid;
        if (carried) s.laneIndex.reset();
    }
}

template <typename T>
void setIfChanged(std::optional<T>& slot, T value, const T& current) {
    if (value != current) slot = std::move(value);
}

}  // namespace

// --- What plays ---------------------------------------------------------------------------------------------

Plan plan(const PatchDocument& d) {
    const auto& routes = d.routes();
    const std::string own = d.ownDeviceUID();
    const int lanes = lanesOf(d);
    Plan result;
    result.rests.assign(routes.size(), Rest::none);

    // The pairs a route to the sink may play into now; none for a sink the patch lacks.
    const auto pairsOf = [&](const std::string& uid) -> std::optional<int> {
        if (uid == own) return lanes;
        const PatchEndpoint* k = d.sink(uid);
        if (!k) return std::nullopt;
        return std::clamp(k->pairCount, 1, EditRanges::maxPairs);
    };

    // Each origin's candidate routes, and the monitor routes of each lane.
    std::map<UUID, std::vector<std::size_t>> chainRoutes;
    std::map<std::string, std::vector<std::size_t>, std::less<>> sourceRoutes;
    std::map<int, std::vector<std::size_t>> monitors;
    std::set<std::tuple<int, std::string, int>> monitorEnds;
    std::set<std::tuple<std::string, std::string, int>> directEnds;
    // A lane rule's cable where another route holds the same ends is the one that goes at the next edit: the
    // other plays from the start.
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const RouteConfig& r = routes[i];
        if (r.madeBy != Maker::lane) continue;
        const Ends ends = Ends::of(r);
        if (std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& o) { return o.madeBy != Maker::lane && ends.matches(o); }))
            result.rests[i] = Rest::doubled;
    }
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const RouteConfig& r = routes[i];
        Rest& rest = result.rests[i];
        if (rest != Rest::none) continue;
        const int toPair = std::max(r.toPair, 0);
        const auto pairs = pairsOf(r.toUID);
        if (r.fromPair) {
            const int lane = *r.fromPair;
            if (lane < 0 || lane >= lanes) rest = Rest::laneGone;
            else if (!pairs) rest = Rest::noEnd;
            else if (toPair >= *pairs) rest = Rest::pairGone;
            else if (!monitorEnds.insert({lane, r.toUID, toPair}).second) rest = Rest::doubled;
            else monitors[lane].push_back(i);
            continue;
        }
        std::string origin;
        if (r.fromChain) {
            if (!d.chainIndex(*r.fromChain)) {
                rest = Rest::noEnd;
                continue;
            }
            origin = "c" + r.fromChain->uuidString();
        } else if (r.fromSource) {
            const PatchEndpoint* s = d.source(*r.fromSource);
            if (!s) {
                rest = Rest::noEnd;
                continue;
            }
            if (chainOf(d, *s)) {
                rest = Rest::chained;
                continue;
            }
            origin = "s" + *r.fromSource;
        } else {
            rest = Rest::noEnd;
            continue;
        }
        if (!pairs) rest = Rest::noEnd;
        else if (toPair >= *pairs) rest = Rest::pairGone;
        else if (!directEnds.insert({origin, r.toUID, toPair}).second) rest = Rest::doubled;
        if (rest != Rest::none) continue;
        if (r.fromChain)
            chainRoutes[*r.fromChain].push_back(i);
        else
            sourceRoutes[*r.fromSource].push_back(i);
    }

    // A source group's members share their cables: each is heard wherever a member's route goes, by its own
    // route where it has one. A member heard through a chain neither gives nor takes.
    std::map<std::string, std::vector<std::size_t>, std::less<>> shared;
    std::set<std::string> grouped;
    for (const auto& group : d.linkGroups()) {
        if (group.kind != LinkGroup::Kind::source) continue;
        std::vector<std::string> members;
        for (const auto& uid : group.memberUIDs) {
            const PatchEndpoint* s = d.source(uid);
            if (!s || chainOf(d, *s) || !grouped.insert(uid).second) continue;
            members.push_back(uid);
        }
        for (const auto& member : members) {
            std::set<std::pair<std::string, int>> reached;
            const auto own = sourceRoutes.find(member);
            if (own != sourceRoutes.end())
                for (const std::size_t j : own->second) reached.insert({routes[j].toUID, std::max(routes[j].toPair, 0)});
            for (const auto& mate : members) {
                if (mate == member) continue;
                const auto theirs = sourceRoutes.find(mate);
                if (theirs == sourceRoutes.end()) continue;
                for (const std::size_t j : theirs->second)
                    if (reached.insert({routes[j].toUID, std::max(routes[j].toPair, 0)}).second) shared[member].push_back(j);
            }
        }
    }

    // An origin's ways: its routes, but those to a sink's pair that a lane carries it to; then the lanes.
    const auto addWays = [&](std::optional<std::string> source, std::optional<UUID> chain,
                             const std::vector<std::size_t>& mine, const std::vector<std::size_t>* theirs) {
        std::vector<std::size_t> all = mine;
        if (theirs) all.insert(all.end(), theirs->begin(), theirs->end());
        std::map<int, std::size_t> intoLanes;
        for (const std::size_t j : all)
            if (routes[j].toUID == own) intoLanes.try_emplace(std::max(routes[j].toPair, 0), j);
        const auto carried = [&](const RouteConfig& r) {
            for (const auto& [lane, into] : intoLanes) {
                const auto found = monitors.find(lane);
                if (found == monitors.end()) continue;
                for (const std::size_t m : found->second)
                    if (routes[m].toUID == r.toUID && std::max(routes[m].toPair, 0) == std::max(r.toPair, 0)) return true;
            }
            return false;
        };
        for (std::size_t k = 0; k < all.size(); ++k) {
            const std::size_t j = all[k];
            if (routes[j].toUID != own && carried(routes[j])) {
                if (k < mine.size()) result.rests[j] = Rest::carriedByLane;
                continue;
            }
            result.ways.push_back(Way{source, chain, j, std::nullopt});
        }
        for (const auto& [lane, into] : intoLanes) {
            const auto found = monitors.find(lane);
            if (found == monitors.end()) continue;
            for (const std::size_t m : found->second) result.ways.push_back(Way{source, chain, into, m});
        }
    };
    for (const auto& chain : d.chains()) {
        const auto found = chainRoutes.find(chain.id);
        if (found != chainRoutes.end()) addWays(std::nullopt, chain.id, found->second, nullptr);
    }
    std::set<std::string> done;
    static const std::vector<std::size_t> none;
    for (const auto& s : d.sources()) {
        if (chainOf(d, s) || !done.insert(s.uid).second) continue;
        const auto found = sourceRoutes.find(s.uid);
        const auto sharing = shared.find(s.uid);
        const auto& mine = found != sourceRoutes.end() ? found->second : none;
        const auto* theirs = sharing != shared.end() ? &sharing->second : nullptr;
        if (!mine.empty() || theirs) addWays(s.uid, std::nullopt, mine, theirs);
    }
    return result;
}

std::vector<int> fedLanes(const PatchDocument& d, const Plan& plan) {
    constexpr float audible = 0.001f;
    const std::string own = d.ownDeviceUID();
    std::set<int> fed;
    const auto& routes = d.routes();
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const RouteConfig& r = routes[i];
        if (plan.plays(i) && !r.fromPair && r.toUID == own && !r.muted && r.gain > audible) fed.insert(r.toPair);
    }
    return {fed.begin(), fed.end()};
}

// --- Edits ----------------------------------------------------------------------------------------------------

void apply(PatchDocument::Edit& edit, const Rewiring& rewiring) {
    if (rewiring.sources) edit.setSources(*rewiring.sources);
    if (rewiring.sinks) edit.setSinks(*rewiring.sinks);
    if (rewiring.routes) edit.setRoutes(*rewiring.routes);
    if (rewiring.columns) edit.setCardColumns(*rewiring.columns);
}

std::optional<std::vector<RouteConfig>> laneCablesInStep(const PatchDocument& d) {
    // Cards in a lane the own device does not have now keep its cable, resting, for when the lane returns.
    const auto wanted = wantedLaneCables(d, d.sources(), d.sinks());
    const auto claimedList = wantedLaneCables(d, d.sources(), d.sinks(), false);
    using Key = std::tuple<std::optional<std::string>, std::optional<UUID>, std::optional<int>, std::string, int>;
    const auto keyOf = [](const Ends& e) { return Key{e.fromSource, e.fromChain, e.fromPair, e.toUID, e.toPair}; };
    const std::set<Key> claimed = [&] {
        std::set<Key> keys;
        for (const auto& e : claimedList) keys.insert(keyOf(e));
        return keys;
    }();
    const auto& current = d.routes();
    std::set<Key> held;
    for (const auto& r : current)
        if (r.madeBy != Maker::lane) held.insert(keyOf(Ends::of(r)));
    // A lane's cable stays while its card claims it, and no other route (nor an earlier cable) holds its ends.
    std::vector<RouteConfig> routes;
    routes.reserve(current.size() + wanted.size());
    std::set<Key> kept;
    for (const auto& r : current) {
        if (r.madeBy == Maker::lane) {
            const Key key = keyOf(Ends::of(r));
            if (!claimed.contains(key) || held.contains(key) || !kept.insert(key).second) continue;
        }
        routes.push_back(r);
    }
    for (const auto& ends : wanted) {
        const Key key = keyOf(ends);
        if (held.contains(key) || kept.contains(key)) continue;
        kept.insert(key);
        routes.push_back(ends.route(Maker::lane));
    }
    if (routes.size() == current.size() && std::equal(routes.begin(), routes.end(), current.begin(),
                                                      [](const RouteConfig& x, const RouteConfig& y) { return x.id == y.id; }))
        return std::nullopt;
    return routes;
}

Rewiring settled(const PatchDocument& d) {
    Rewiring result;
    const auto& routes = d.routes();
    const std::string own = d.ownDeviceUID();
    // A card in a lane without its cable: the cable was cut while the card stayed. It leaves the lane, and
    // plays what it played.
    auto sources = d.sources();
    for (auto& s : sources)
        if (isLane(d, s.laneIndex) && !holds(routes, laneCable(d, s, *s.laneIndex))) s.laneIndex.reset();
    auto sinks = d.sinks();
    for (auto& k : sinks)
        if (k.uid != own && isLane(d, k.laneIndex) && !holds(routes, monitorCable(k, *k.laneIndex))) k.laneIndex.reset();
    setIfChanged(result.sources, std::move(sources), d.sources());
    setIfChanged(result.sinks, std::move(sinks), d.sinks());
    return result;
}

Rewiring draw(const PatchDocument& d, const Origin& from, const std::string& to, int toPair) {
    Rewiring result;
    // A pair or a lane no sink has: the route would lead nowhere, or past the matrix.
    if (!EditRanges::isPair(toPair) || (from.pair && !EditRanges::isPair(*from.pair))) return result;
    std::vector<Ends> senders;
    if (from.source) {
        // A member heard through a chain gets none: a cable of its own would rest until it leaves the chain.
        for (const auto& uid : d.routingSiblings(*from.source)) {
            const PatchEndpoint* s = d.source(uid);
            if (s && !chainOf(d, *s)) senders.push_back(Ends{uid, std::nullopt, std::nullopt, to, toPair});
        }
    } else if (from.chain) {
        if (d.chainIndex(*from.chain)) senders.push_back(Ends{std::nullopt, from.chain, std::nullopt, to, toPair});
    } else if (from.pair) {
        senders.push_back(Ends{std::nullopt, std::nullopt, from.pair, to, toPair});
    }
    auto routes = d.routes();
    bool added = false;
    for (const auto& ends : senders) {
        const auto present = std::find_if(routes.begin(), routes.end(), [&](const RouteConfig& r) { return ends.matches(r); });
        if (present == routes.end()) {
            routes.push_back(ends.route(Maker::user));
            added = true;
        } else {
            // A cable the user draws where a rule's stands is the user's from now on.
            present->madeBy = Maker::user;
        }
    }
    setIfChanged(result.routes, std::move(routes), d.routes());
    if (added) result.sound = Rewiring::Sound::connected;
    return result;
}

Rewiring cut(const PatchDocument& d, const UUID& routeID) {
    Rewiring result;
    const RouteConfig* found = d.route(routeID);
    if (!found) return result;
    const RouteConfig removed = *found;
    std::vector<RouteConfig> routes;
    auto sources = d.sources();
    auto sinks = d.sinks();
    for (const auto& r : d.routes()) {
        if (!d.removedWith(removed, r)) {
            routes.push_back(r);
            continue;
        }
        leaveLanesOf(d, r, sources, sinks);
    }
    result.routes = std::move(routes);
    setIfChanged(result.sources, std::move(sources), d.sources());
    setIfChanged(result.sinks, std::move(sinks), d.sinks());
    result.sound = Rewiring::Sound::disconnected;
    return result;
}

Rewiring edit(const PatchDocument& d, const UUID& routeID, const RouteEdit& change) {
    Rewiring result;
    const RouteConfig* found = d.route(routeID);
    if (!found) return result;
    const RouteConfig before = *found;
    RouteConfig after = before;
    if (change.fromChannel) after.fromChannel = *change.fromChannel;
    if (change.toChannel) after.toChannel = *change.toChannel;
    if (change.gain) after.gain = *change.gain;
    if (change.muted) after.muted = *change.muted;
    // A pair no sink has is not taken: the route would lead nowhere, or past the matrix.
    if (change.toPair && *change.toPair < EditRanges::maxPairs) after.toPair = std::max(*change.toPair, 0);
    if (after == before) return result;
    // A route the user edited is the user's: no rule takes it away.
    after.madeBy = Maker::user;

    auto routes = d.routes();
    auto sources = d.sources();
    auto sinks = d.sinks();
    if (after.toPair != before.toPair) {
        // Moved off a lane's pair, the cable no longer carries its cards there; moved onto a rule's route,
        // it takes that route's place.
        leaveLanesOf(d, before, sources, sinks);
        const Ends ends = Ends::of(after);
        std::erase_if(routes, [&](const RouteConfig& r) { return r.id != routeID && r.madeBy != Maker::user && ends.matches(r); });
    }
    for (auto& r : routes)
        if (r.id == routeID) r = after;
    result.routes = std::move(routes);
    setIfChanged(result.sources, std::move(sources), d.sources());
    setIfChanged(result.sinks, std::move(sinks), d.sinks());
    return result;
}

std::optional<Rewiring> placeCard(const PatchDocument& d, const ElementRef& card, int column) {
    const auto key = CardGrid::key(card);
    if (!key) return std::nullopt;
    column = std::max(column, 0);
    const auto cells = CardGrid::cells(d, d.cardColumns());
    const auto mine = std::find_if(cells.begin(), cells.end(), [&](const auto& cell) { return cell.first == *key; });
    if (mine == cells.end()) return std::nullopt;
    const int old = mine->second.slot;
    const int lanes = lanesOf(d);
    const auto laneAt = [&](int c) { return c < lanes ? std::optional(c) : std::nullopt; };

    Rewiring result;
    auto columns = d.cardColumns();
    auto sources = d.sources();
    auto sinks = d.sinks();
    const auto setLane = [](std::vector<PatchEndpoint>& list, const std::string& uid, std::optional<int> lane) {
        for (auto& e : list)
            if (e.uid == uid) e.laneIndex = lane;
    };
    switch (card.kind) {
        case ElementRef::Kind::source:
            // Source cards stand in their list's order; the column says only which lane the source is in, and
            // any number of sources share a lane.
            columns[*key] = column;
            setLane(sources, card.uid, laneAt(column));
            break;
        case ElementRef::Kind::output: {
            columns[*key] = column;
            setLane(sinks, card.uid, laneAt(column));
            if (old == column || laneAt(column)) break;
            // Past the lanes, the card standing there makes room: it takes the column the moved card left, or
            // (when that was a lane's, which it must not join) the first free one past the lanes. Its lane
            // never changes: only the card the user moves changes lanes. In a lane, outputs share its column.
            const auto occupant = std::find_if(cells.begin(), cells.end(), [&](const auto& cell) {
                return cell.first != *key && cell.second.stage == 2 && cell.second.slot == column;
            });
            if (occupant == cells.end()) break;
            int room = old;
            if (laneAt(old)) {
                std::set<int> taken{column};
                for (const auto& [other, cell] : cells)
                    if (cell.stage == 2 && other != *key) taken.insert(cell.slot);
                for (room = lanes; taken.contains(room); ++room) {
                }
            }
            columns[occupant->first] = room;
            break;
        }
        default: {
            auto moved = CardGrid::move(cells, columns, *key, column);
            if (moved.columns) columns = std::move(*moved.columns);
            break;
        }
    }
    setIfChanged(result.columns, std::move(columns), d.cardColumns());
    setIfChanged(result.sources, std::move(sources), d.sources());
    setIfChanged(result.sinks, std::move(sinks), d.sinks());
    return result;
}

namespace {

Rewiring setLane(const PatchDocument& d, bool source, const std::string& uid, std::optional<int> lane) {
    Rewiring result;
    // Only a lane some device can have: another would carry the card's cable past the matrix.
    if (lane && !EditRanges::isPair(*lane)) return result;
    // The own device carries the lanes; it cannot stand in one of them.
    if (!source && uid == d.ownDeviceUID()) return result;
    auto list = source ? d.sources() : d.sinks();
    const auto found = std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    if (found == list.end() || found->laneIndex == lane) return result;
    found->laneIndex = lane;
    (source ? result.sources : result.sinks) = std::move(list);
    return result;
}

}  // namespace

Rewiring setSourceLane(const PatchDocument& d, const std::string& uid, std::optional<int> lane) {
    return setLane(d, true, uid, lane);
}

Rewiring setSinkLane(const PatchDocument& d, const std::string& uid, std::optional<int> lane) {
    return setLane(d, false, uid, lane);
}

Rewiring setSourceChain(const PatchDocument& d, const std::string& uid, const std::optional<UUID>& chain) {
    Rewiring result;
    // Grouped sources share one chain, as they share their gain and cables.
    const auto group = d.linkGroup(uid);
    const std::vector<std::string> members = group ? group->memberUIDs : std::vector{uid};
    auto sources = d.sources();
    bool changed = false;
    for (const auto& member : members)
        for (auto& s : sources)
            if (s.uid == member && s.chainID != chain) {
                s.chainID = chain;
                changed = true;
            }
    if (!changed) return result;
    result.sources = std::move(sources);
    result.sound = Rewiring::Sound::connected;
    return result;
}

Rewiring weaveChain(const PatchDocument& d, const UUID& chain, int lane) {
    Rewiring result;
    if (!d.chainIndex(chain) || !isLane(d, lane)) return result;
    const std::string own = d.ownDeviceUID();
    const bool laneHasOutput = std::any_of(d.sinks().begin(), d.sinks().end(),
                                           [&](const PatchEndpoint& k) { return k.uid != own && k.laneIndex == lane; });
    if (!laneHasOutput) return result;
    const auto& current = d.routes();
    std::set<std::string> woven;
    for (const auto& s : d.sources()) {
        if (s.laneIndex != lane || s.chainID) continue;
        // A source the user cabled by hand keeps the user's cables: it is not woven.
        const bool cabledByUser = std::any_of(current.begin(), current.end(), [&](const RouteConfig& r) {
            return r.fromSource == s.uid && r.madeBy == Maker::user;
        });
        if (!cabledByUser) woven.insert(s.uid);
    }
    if (woven.empty()) return result;

    // Where the woven sources are heard by routes of their own, the chain is heard, as the first had it.
    const Plan heard = plan(d);
    std::vector<RouteConfig> carried;
    for (std::size_t i = 0; i < current.size(); ++i) {
        const RouteConfig& r = current[i];
        if (!r.fromSource || r.fromChain || r.fromPair || !woven.contains(*r.fromSource)) continue;
        if (heard.rests[i] != Rest::none && heard.rests[i] != Rest::carriedByLane) continue;
        // The lane's own cable is the lane rule's: the chain's follows its sources in and out of the lane.
        if (r.madeBy == Maker::lane) continue;
        const bool known = std::any_of(carried.begin(), carried.end(), [&](const RouteConfig& c) {
            return c.toUID == r.toUID && c.toPair == r.toPair;
        });
        if (known) continue;
        RouteConfig copy = r;
        copy.id = UUID::random();
        copy.fromSource.reset();
        copy.fromChain = chain;
        copy.madeBy = Maker::rule;
        carried.push_back(std::move(copy));
    }
    // A chain that carried nothing yet was given a route to every output when it was added: those the woven
    // sources did not reach go, so that it changes nothing heard.
    const bool fresh = std::none_of(d.sources().begin(), d.sources().end(),
                                    [&](const PatchEndpoint& s) { return s.chainID == chain; });
    std::vector<RouteConfig> routes;
    for (const auto& r : current) {
        const bool reached = std::any_of(carried.begin(), carried.end(), [&](const RouteConfig& c) {
            return c.toUID == r.toUID && c.toPair == r.toPair;
        });
        if (fresh && r.fromChain == chain && !r.fromSource && !r.fromPair && r.madeBy == Maker::rule &&
            PatchDocument::isUntouched(r) && !reached)
            continue;
        routes.push_back(r);
    }
    for (auto& c : carried) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromChain == chain && !r.fromSource && !r.fromPair && r.toUID == c.toUID && r.toPair == c.toPair;
        });
        if (!present) routes.push_back(std::move(c));
    }
    auto sources = d.sources();
    for (auto& s : sources)
        if (woven.contains(s.uid)) s.chainID = chain;
    result.sources = std::move(sources);
    setIfChanged(result.routes, std::move(routes), current);
    result.sound = Rewiring::Sound::connected;
    return result;
}

Rewiring routesForNewSource(const PatchDocument& d, const std::string& uid) {
    Rewiring result;
    auto routes = d.routes();
    for (const auto& k : d.sinks()) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromSource == uid && !r.fromChain && !r.fromPair && r.toUID == k.uid;
        });
        if (!present) routes.push_back(Ends{uid, std::nullopt, std::nullopt, k.uid, 0}.route(Maker::rule));
    }
    setIfChanged(result.routes, std::move(routes), d.routes());
    return result;
}

Rewiring routesForNewSink(const PatchDocument& d, const std::string& uid) {
    Rewiring result;
    auto routes = d.routes();
    const auto reaches = [&](const std::optional<std::string>& source, const std::optional<UUID>& chain) {
        return std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromSource == source && r.fromChain == chain && !r.fromPair && r.toUID == uid;
        });
    };
    for (const auto& c : d.chains())
        if (!reaches(std::nullopt, c.id)) routes.push_back(Ends{std::nullopt, c.id, std::nullopt, uid, 0}.route(Maker::rule));
    for (const auto& s : d.sources()) {
        // A source heard through a chain reaches the output through it.
        if (chainOf(d, s)) continue;
        if (!reaches(s.uid, std::nullopt)) routes.push_back(Ends{s.uid, std::nullopt, std::nullopt, uid, 0}.route(Maker::rule));
    }
    setIfChanged(result.routes, std::move(routes), d.routes());
    return result;
}

Rewiring routesForNewChain(const PatchDocument& d, const UUID& chain) {
    Rewiring result;
    auto routes = d.routes();
    for (const auto& k : d.sinks()) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromChain == chain && !r.fromSource && !r.fromPair && r.toUID == k.uid;
        });
        if (!present) routes.push_back(Ends{std::nullopt, chain, std::nullopt, k.uid, 0}.route(Maker::rule));
    }
    setIfChanged(result.routes, std::move(routes), d.routes());
    return result;
}

Rewiring removeEndpoint(const PatchDocument& d, bool source, const std::string& uid) {
    Rewiring result;
    auto routes = d.routes();
    std::erase_if(routes, [&](const RouteConfig& r) { return source ? r.fromSource == uid : r.toUID == uid; });
    setIfChanged(result.routes, std::move(routes), d.routes());
    return result;
}

Rewiring removeChain(const PatchDocument& d, const UUID& chain) {
    Rewiring result;
    std::vector<std::string> fed;
    auto sources = d.sources();
    for (auto& s : sources)
        if (s.chainID == chain) {
            fed.push_back(s.uid);
            s.chainID.reset();
        }
    std::vector<RouteConfig> routes;
    std::vector<RouteConfig> chainRoutes;
    for (const auto& r : d.routes()) {
        if (r.fromChain != chain) {
            routes.push_back(r);
        } else if (!r.fromSource && !r.fromPair && r.madeBy != Maker::lane) {
            chainRoutes.push_back(r);
        }
    }
    // The chain's routes pass to the sources it carried, where they have none of their own; the lane's cables
    // follow the sources' lanes by themselves.
    for (const auto& uid : fed)
        for (const auto& r : chainRoutes) {
            const bool own = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& x) {
                return x.fromSource == uid && !x.fromChain && !x.fromPair && x.toUID == r.toUID && x.toPair == r.toPair;
            });
            if (own) continue;
            RouteConfig passed = r;
            passed.id = UUID::random();
            passed.fromChain.reset();
            passed.fromSource = uid;
            routes.push_back(std::move(passed));
        }
    setIfChanged(result.routes, std::move(routes), d.routes());
    setIfChanged(result.sources, std::move(sources), d.sources());
    return result;
}

Rewiring renameEndpoint(const PatchDocument& d, bool source, const std::string& oldUID, const std::string& newUID) {
    Rewiring result;
    auto routes = d.routes();
    if (source) {
        std::erase_if(routes, [&](const RouteConfig& r) { return r.fromSource == newUID; });
        for (auto& r : routes)
            if (r.fromSource == oldUID) r.fromSource = newUID;
    } else {
        std::erase_if(routes, [&](const RouteConfig& r) { return r.toUID == newUID; });
        for (auto& r : routes)
            if (r.toUID == oldUID) r.toUID = newUID;
    }
    setIfChanged(result.routes, std::move(routes), d.routes());
    return result;
}

Rewiring syncRoutes(const PatchDocument& d) {
    Rewiring result;
    // Only a lost end takes a route away: one that rests (its source on a chain, its pair beyond the count)
    // plays again when that is undone.
    const auto gone = [&](const RouteConfig& r) {
        if (r.fromChain && !d.chainIndex(*r.fromChain)) return true;
        if (r.fromSource && !d.source(*r.fromSource)) return true;
        if (!r.fromSource && !r.fromChain && !r.fromPair) return true;
        return d.sink(r.toUID) == nullptr;
    };
    std::vector<RouteConfig> kept;
    std::copy_if(d.routes().begin(), d.routes().end(), std::back_inserter(kept), [&](const RouteConfig& r) { return !gone(r); });

    // A patch without routes is given its default ones once; a list the user emptied stays empty.
    if (!d.routesMigrated() && kept.empty()) {
        for (const auto& target : d.sinks()) {
            for (const auto& c : d.chains())
                kept.push_back(Ends{std::nullopt, c.id, std::nullopt, target.uid, 0}.route(Maker::rule));
            for (const auto& s : d.sources())
                if (!chainOf(d, s)) kept.push_back(Ends{s.uid, std::nullopt, std::nullopt, target.uid, 0}.route(Maker::rule));
        }
    }
    setIfChanged(result.routes, std::move(kept), d.routes());
    return result;
}

}  // namespace fw::Routing
