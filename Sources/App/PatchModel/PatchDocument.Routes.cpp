// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <set>
#include <utility>

#include "App/PatchModel/EditRanges.hpp"
#include "App/PatchModel/PatchDocument.hpp"

namespace fw {
namespace {

RouteConfig newRoute(std::optional<std::string> fromSource, std::optional<UUID> fromChain,
                     std::optional<int> fromPair, std::string to, int toPair,
                     RouteConfig::Maker maker = RouteConfig::Maker::rule) {
    RouteConfig route;
    route.fromSource = std::move(fromSource);
    route.fromChain = fromChain;
    route.fromPair = fromPair;
    route.toUID = std::move(to);
    route.toPair = toPair;
    route.madeBy = maker;
    return route;
}

bool sameOrigin(const RouteConfig& r, const std::optional<std::string>& fromSource,
                const std::optional<UUID>& fromChain, std::optional<int> fromPair) {
    return r.fromSource == fromSource && r.fromChain == fromChain && r.fromPair == fromPair;
}

bool lists(const LinkGroup& group, const std::string& uid) {
    return std::find(group.memberUIDs.begin(), group.memberUIDs.end(), uid) != group.memberUIDs.end();
}

}  // namespace

// --- Default routes: only added, never removed; any pair, channels or gain of an existing route count ----
// A lane that carries the origin to the sink too is not heard there beside it (GraphStore::resolveRoutes).

void PatchDocument::Edit::addDefaultRoutesToSink(const std::string& sinkUID) {
    const PatchDocument& d = document_;
    auto routes = d.routes_;
    const auto hasRoute = [&](auto&& fromThis) {
        return std::any_of(routes.begin(), routes.end(),
                           [&](const RouteConfig& r) { return fromThis(r) && r.toUID == sinkUID; });
    };
    for (const auto& chain : d.chains_)
        if (!hasRoute([&](const RouteConfig& r) { return r.fromChain == chain.id; }))
            routes.push_back(newRoute(std::nullopt, chain.id, std::nullopt, sinkUID, 0));
    for (const auto& s : d.sources_) {
        // A chained source reaches the output through its chain; a chain that is gone no longer carries it.
        if (s.chainID && d.chainIndex(*s.chainID)) continue;
        if (!hasRoute([&](const RouteConfig& r) { return r.fromSource == s.uid; }))
            routes.push_back(newRoute(s.uid, std::nullopt, std::nullopt, sinkUID, 0));
    }
    setRoutes(std::move(routes));
}

void PatchDocument::Edit::addDefaultRoutesForSource(const std::string& sourceUID) {
    auto routes = document_.routes_;
    for (const auto& k : document_.sinks_) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromSource == sourceUID && r.toUID == k.uid;
        });
        if (!present) routes.push_back(newRoute(sourceUID, std::nullopt, std::nullopt, k.uid, 0));
    }
    setRoutes(std::move(routes));
}

void PatchDocument::Edit::addDefaultRoutesForChain(const UUID& chainID) {
    auto routes = document_.routes_;
    for (const auto& k : document_.sinks_) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromChain == chainID && r.toUID == k.uid;
        });
        if (!present) routes.push_back(newRoute(std::nullopt, chainID, std::nullopt, k.uid, 0));
    }
    setRoutes(std::move(routes));
}

// --- Single routes --------------------------------------------------------------------------------------

bool PatchDocument::Edit::ensureRoute(const std::optional<std::string>& fromSource,
                                      const std::optional<UUID>& fromChain, std::optional<int> fromPair,
                                      const std::string& to, int toPair, RouteConfig::Maker maker) {
    // A pair or a lane no sink has: the route would lead nowhere, or past the matrix.
    if (!EditRanges::isPair(toPair) || (fromPair && !EditRanges::isPair(*fromPair))) return false;
    std::vector<std::optional<std::string>> senders;
    if (fromSource) {
        // A source on a chain is heard through its chain: a route of its own would never sound, and the
        // next start would drop it.
        for (auto& uid : document_.routingSiblings(*fromSource)) {
            const PatchEndpoint* s = document_.source(uid);
            if (!(s && s->chainID && document_.chainIndex(*s->chainID))) senders.emplace_back(std::move(uid));
        }
    } else if (!fromChain && !fromPair) {
        return false;
    } else {
        senders.emplace_back(std::nullopt);
    }
    auto routes = document_.routes_;
    const std::size_t before = routes.size();
    for (const auto& sender : senders) {
        const auto present = std::find_if(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return sameOrigin(r, sender, fromChain, fromPair) && r.toUID == to && r.toPair == toPair;
        });
        if (present == routes.end())
            routes.push_back(newRoute(sender, fromChain, fromPair, to, toPair, maker));
        else if (maker == RouteConfig::Maker::user)
            // A cable the user draws where a rule's stands is the user's from now on.
            present->madeBy = maker;
    }
    const bool added = routes.size() != before;
    setRoutes(std::move(routes));
    return added;
}

void PatchDocument::Edit::giveWayTo(const RouteConfig& route) {
    auto routes = document_.routes_;
    std::erase_if(routes, [&](const RouteConfig& r) {
        return r.id != route.id && r.madeBy != RouteConfig::Maker::user &&
               sameOrigin(r, route.fromSource, route.fromChain, route.fromPair) && r.toUID == route.toUID &&
               r.toPair == route.toPair;
    });
    setRoutes(std::move(routes));
}

void PatchDocument::Edit::withdrawLaneRoute(const std::optional<std::string>& fromSource,
                                            const std::optional<UUID>& fromChain, std::optional<int> fromPair,
                                            const std::string& to, int toPair) {
    // A rule's route that no other rule would have made is a lane cable of a file from before the lane rule
    // marked its own: every rule but the lane rule feeds the own device's first pair only.
    const bool laneOnly = fromPair || toPair > 0;
    auto routes = document_.routes_;
    std::erase_if(routes, [&](const RouteConfig& r) {
        return sameOrigin(r, fromSource, fromChain, fromPair) && r.toUID == to && r.toPair == toPair &&
               (r.madeBy == RouteConfig::Maker::lane || (r.madeBy == RouteConfig::Maker::rule && laneOnly));
    });
    setRoutes(std::move(routes));
}

void PatchDocument::Edit::withdrawGroupLaneCables(const std::string& sourceUID) {
    const PatchEndpoint* s = document_.source(sourceUID);
    if (!s) return;
    const std::optional<int> lane = s->laneIndex;
    const std::string own = document_.ownDeviceUID();
    std::set<int> pairs;
    for (const auto& r : document_.routes_)
        if (r.fromSource == sourceUID && !r.fromChain && !r.fromPair && r.toUID == own && r.toPair != lane)
            pairs.insert(r.toPair);
    for (const int pair : pairs) withdrawLaneRoute(sourceUID, std::nullopt, std::nullopt, own, pair);
}

void PatchDocument::Edit::keepChainTargets(const UUID& chainID, const std::vector<std::string>& sourceUIDs) {
    auto routes = document_.routes_;
    for (const auto& uid : sourceUIDs) {
        for (const auto& chainRoute : document_.routes_) {
            if (chainRoute.fromChain != chainID || chainRoute.fromSource || chainRoute.fromPair) continue;
            const bool direct = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
                return r.fromSource == uid && !r.fromChain && !r.fromPair && r.toUID == chainRoute.toUID &&
                       r.toPair == chainRoute.toPair;
            });
            if (!direct)
                routes.push_back(newRoute(uid, std::nullopt, std::nullopt, chainRoute.toUID, chainRoute.toPair,
                                          chainRoute.madeBy == RouteConfig::Maker::lane ? chainRoute.madeBy
                                                                                        : RouteConfig::Maker::rule));
        }
    }
    setRoutes(std::move(routes));
}

bool PatchDocument::Edit::removeRoute(const UUID& routeID) {
    const RouteConfig* found = document_.route(routeID);
    if (!found) return false;
    const RouteConfig removed = *found;
    auto routes = document_.routes_;
    std::erase_if(routes, [&](const RouteConfig& r) { return document_.removedWith(removed, r); });
    setRoutes(std::move(routes));
    return true;
}

// --- The route sync and group routes ------------------------------------------------------------------------

void PatchDocument::Edit::syncRoutes() {
    const PatchDocument& d = document_;
    const PatchEndpoint* own = d.sink(d.ownDeviceUID());
    const int lanes = std::max(1, own ? own->pairCount : 1);
    const auto stale = [&](const RouteConfig& route) {
        if (route.fromChain && !d.chainIndex(*route.fromChain)) return true;
        if (route.fromSource) {
            const PatchEndpoint* s = d.source(*route.fromSource);
            // A source on a chain reaches its targets through the chain's routes.
            if (!s || (s->chainID && d.chainIndex(*s->chainID))) return true;
        }
        if (!route.fromSource && !route.fromChain && !route.fromPair) return true;
        if (route.fromPair && *route.fromPair >= lanes) return true;
        const PatchEndpoint* target = d.sink(route.toUID);
        return !target || route.toPair >= std::max(1, target->pairCount);
    };
    std::vector<RouteConfig> kept;
    std::copy_if(d.routes_.begin(), d.routes_.end(), std::back_inserter(kept),
                 [&](const RouteConfig& r) { return !stale(r); });

    // A patch without routes is given its default ones once; a list the user emptied stays empty.
    if (!d.routesMigrated_) {
        setRoutesMigrated(true);
        if (kept.empty()) {
            for (const auto& target : d.sinks_) {
                RouteConfig route{.toUID = target.uid};
                for (const auto& chain : d.chains_) {
                    route.id = UUID::random();
                    route.fromChain = chain.id;
                    kept.push_back(route);
                }
                route.fromChain.reset();
                for (const auto& s : d.sources_) {
                    if (s.chainID && d.chainIndex(*s.chainID)) continue;
                    route.id = UUID::random();
                    route.fromSource = s.uid;
                    kept.push_back(route);
                }
            }
        }
    }
    setRoutes(std::move(kept));
}

bool PatchDocument::Edit::syncGroupRoutes(const LinkGroup& group) {
    if (group.kind != LinkGroup::Kind::source) return false;
    const PatchDocument& d = document_;
    const auto direct = [](const RouteConfig& r) { return r.fromSource && !r.fromChain && !r.fromPair; };
    // A member on a chain is heard through the chain: cables of its own would be dropped as it starts.
    const auto unchained = [&](const std::string& uid) {
        const PatchEndpoint* s = d.source(uid);
        return s && !(s->chainID && d.chainIndex(*s->chainID));
    };
    const auto& current = d.routes_;

    // Every (sink, pair) a member's direct route reaches, in order of first appearance; a target that
    // carries a member's lane is the lane's for the others too, and goes with it.
    struct Target {
        std::string to;
        int pair;
        RouteConfig::Maker maker;
    };
    std::vector<Target> targets;
    for (const auto& r : current) {
        if (!direct(r) || !lists(group, *r.fromSource) || !unchained(*r.fromSource)) continue;
        const auto known = std::find_if(targets.begin(), targets.end(),
                                        [&](const Target& t) { return t.to == r.toUID && t.pair == r.toPair; });
        const auto maker = r.madeBy == RouteConfig::Maker::lane ? r.madeBy : RouteConfig::Maker::rule;
        if (known == targets.end())
            targets.push_back({r.toUID, r.toPair, maker});
        else if (maker == RouteConfig::Maker::lane)
            known->maker = maker;
    }

    auto routes = current;
    for (const auto& member : group.memberUIDs) {
        if (!unchained(member)) continue;
        for (const auto& [to, pair, maker] : targets) {
            const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
                return direct(r) && *r.fromSource == member && r.toUID == to && r.toPair == pair;
            });
            if (!present) routes.push_back(newRoute(member, std::nullopt, std::nullopt, to, pair, maker));
        }
    }
    if (routes.size() == current.size()) return false;
    setRoutes(std::move(routes));
    return true;
}

}  // namespace fw
