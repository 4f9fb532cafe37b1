// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>
#include <climits>
#include <set>
#include <tuple>
#include <utility>

#include "App/PatchModel/EditRanges.hpp"
#include "App/PatchModel/PatchDocument.hpp"

namespace fw {
namespace {

RouteConfig newRoute(std::optional<std::string> fromSource, std::optional<UUID> fromChain,
                     std::optional<int> fromPair, std::string to, int toPair) {
    RouteConfig route;
    route.fromSource = std::move(fromSource);
    route.fromChain = fromChain;
    route.fromPair = fromPair;
    route.toUID = std::move(to);
    route.toPair = toPair;
    return route;
}

bool sameOrigin(const RouteConfig& r, const std::optional<std::string>& fromSource,
                const std::optional<UUID>& fromChain, std::optional<int> fromPair) {
    return r.fromSource == fromSource && r.fromChain == fromChain && r.fromPair == fromPair;
}

bool lists(const LinkGroup& group, const std::string& uid) {
    return std::find(group.memberUIDs.begin(), group.memberUIDs.end(), uid) != group.memberUIDs.end();
}

/// The source or chain a route starts at, as one text; none for a lane route or a route from nowhere.
std::optional<std::string> originKey(const RouteConfig& r) {
    if (r.fromPair || (!r.fromSource && !r.fromChain)) return std::nullopt;
    return r.fromSource.value_or("") + "|" + (r.fromChain ? r.fromChain->uuidString() : "");
}

bool carriesSound(const RouteConfig& r) { return !r.muted && r.gain > 0.0f; }

}  // namespace

// --- Default routes: only added, never removed; any pair, channels or gain of an existing route count ----
// A default route that a lane carries already is left out: the sink would play its origin twice.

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
    setRoutesLeavingOutWhatLanesCarry(std::move(routes));
}

void PatchDocument::Edit::addDefaultRoutesForSource(const std::string& sourceUID) {
    auto routes = document_.routes_;
    for (const auto& k : document_.sinks_) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromSource == sourceUID && r.toUID == k.uid;
        });
        if (!present) routes.push_back(newRoute(sourceUID, std::nullopt, std::nullopt, k.uid, 0));
    }
    setRoutesLeavingOutWhatLanesCarry(std::move(routes));
}

void PatchDocument::Edit::addDefaultRoutesForChain(const UUID& chainID) {
    auto routes = document_.routes_;
    for (const auto& k : document_.sinks_) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromChain == chainID && r.toUID == k.uid;
        });
        if (!present) routes.push_back(newRoute(std::nullopt, chainID, std::nullopt, k.uid, 0));
    }
    setRoutesLeavingOutWhatLanesCarry(std::move(routes));
}

void PatchDocument::Edit::setRoutesLeavingOutWhatLanesCarry(std::vector<RouteConfig> routes) {
    std::set<UUID> before;
    for (const auto& r : document_.routes_) before.insert(r.id);
    setRoutes(std::move(routes));
    dropRoutesCarriedByLanes([&](const RouteConfig& r) { return !before.contains(r.id); });
}

void PatchDocument::Edit::dropRoutesCarriedByLanes(const std::function<bool(const RouteConfig&)>& candidate) {
    const std::string own = document_.ownDeviceUID();
    // What reaches each pair of the own device, and where a lane forwards each pair.
    std::set<std::pair<std::string, int>> fed;
    std::set<std::tuple<int, std::string, int>> forwarded;
    for (const auto& r : document_.routes_) {
        if (!carriesSound(r)) continue;
        if (r.fromPair && !r.fromSource && !r.fromChain)
            forwarded.emplace(*r.fromPair, r.toUID, r.toPair);
        else if (const auto origin = originKey(r); origin && r.toUID == own)
            fed.emplace(*origin, r.toPair);
    }
    const auto carried = [&](const RouteConfig& r) {
        const auto origin = originKey(r);
        if (!origin || r.toUID == own || !isUntouched(r) || !candidate(r)) return false;
        for (auto it = fed.lower_bound({*origin, INT_MIN}); it != fed.end() && it->first == *origin; ++it)
            if (forwarded.contains({it->second, r.toUID, r.toPair})) return true;
        return false;
    };
    auto routes = document_.routes_;
    std::erase_if(routes, carried);
    setRoutes(std::move(routes));
}

// --- Single routes --------------------------------------------------------------------------------------

bool PatchDocument::Edit::ensureRoute(const std::optional<std::string>& fromSource,
                                      const std::optional<UUID>& fromChain, std::optional<int> fromPair,
                                      const std::string& to, int toPair) {
    // A pair or a lane no sink has: the route would lead nowhere, or past the matrix.
    if (!EditRanges::isPair(toPair) || (fromPair && !EditRanges::isPair(*fromPair))) return false;
    std::vector<std::optional<std::string>> senders;
    if (fromSource) {
        for (auto& uid : document_.routingSiblings(*fromSource)) senders.emplace_back(std::move(uid));
    } else if (!fromChain && !fromPair) {
        return false;
    } else {
        senders.emplace_back(std::nullopt);
    }
    auto routes = document_.routes_;
    for (const auto& sender : senders) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return sameOrigin(r, sender, fromChain, fromPair) && r.toUID == to && r.toPair == toPair;
        });
        if (!present) routes.push_back(newRoute(sender, fromChain, fromPair, to, toPair));
    }
    if (routes.size() == document_.routes_.size()) return false;
    setRoutes(std::move(routes));
    return true;
}

void PatchDocument::Edit::removeUntouchedRoute(const std::optional<std::string>& fromSource,
                                               const std::optional<UUID>& fromChain, std::optional<int> fromPair,
                                               const std::string& to, int toPair) {
    auto routes = document_.routes_;
    std::erase_if(routes, [&](const RouteConfig& r) {
        return sameOrigin(r, fromSource, fromChain, fromPair) && r.toUID == to && r.toPair == toPair &&
               isUntouched(r);
    });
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
    const auto direct = [](const RouteConfig& r) { return r.fromSource && !r.fromChain && !r.fromPair; };
    const auto& current = document_.routes_;

    // Every (sink, pair) a member's direct route reaches, in order of first appearance.
    std::vector<std::pair<std::string, int>> targets;
    for (const auto& r : current) {
        if (!direct(r) || !lists(group, *r.fromSource)) continue;
        std::pair target{r.toUID, r.toPair};
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(std::move(target));
    }

    auto routes = current;
    for (const auto& member : group.memberUIDs) {
        for (const auto& [to, pair] : targets) {
            const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
                return direct(r) && *r.fromSource == member && r.toUID == to && r.toPair == pair;
            });
            if (!present) routes.push_back(RouteConfig{.fromSource = member, .toUID = to, .toPair = pair});
        }
    }
    if (routes.size() == current.size()) return false;
    setRoutes(std::move(routes));
    return true;
}

}  // namespace fw
