// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>

#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Shell/AppSoundFeedback.hpp"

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

}  // namespace

// --- Endings --------------------------------------------------------------------------------------------

void GraphStore::matrixEnding() {
    notifyMutation();
    if (engine_) engine_->applyMatrixRoutes(resolveRoutes());
}

void GraphStore::gainsEnding() {
    applySourceGains();
    notifyMutation();
}

void GraphStore::structuralEnding(const std::string& reason) {
    refreshOutputVolumes();
    refreshInputControls();
    updateWarning();
    notifyMutation();
    if (isRunning_)
        rebuild(reason);
    else
        pruneTapsToOwnedCards();
}

// --- Default routes -------------------------------------------------------------------------------------

void GraphStore::addDefaultRoutesToSink(const std::string& sinkUID) {
    auto routes = routes_;
    const auto hasRoute = [&](auto&& fromThis) {
        return std::any_of(routes.begin(), routes.end(),
                           [&](const RouteConfig& r) { return fromThis(r) && r.toUID == sinkUID; });
    };
    for (const auto& chain : chains_)
        if (!hasRoute([&](const RouteConfig& r) { return r.fromChain == chain.id; }))
            routes.push_back(newRoute(std::nullopt, chain.id, std::nullopt, sinkUID, 0));
    for (const auto& s : sources_) {
        // A chained source reaches the output through its chain; a chain that is gone no longer carries it.
        if (s.chainID && chainIndex(*s.chainID)) continue;
        if (!hasRoute([&](const RouteConfig& r) { return r.fromSource == s.uid; }))
            routes.push_back(newRoute(s.uid, std::nullopt, std::nullopt, sinkUID, 0));
    }
    if (routes.size() != routes_.size()) setRoutes(std::move(routes));
}

void GraphStore::addDefaultRoutesForSource(const std::string& sourceUID) {
    auto routes = routes_;
    for (const auto& k : sinks_) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromSource == sourceUID && r.toUID == k.uid;
        });
        if (!present) routes.push_back(newRoute(sourceUID, std::nullopt, std::nullopt, k.uid, 0));
    }
    if (routes.size() != routes_.size()) setRoutes(std::move(routes));
}

void GraphStore::addDefaultRoutesForChain(const UUID& chainID) {
    auto routes = routes_;
    for (const auto& k : sinks_) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return r.fromChain == chainID && r.toUID == k.uid;
        });
        if (!present) routes.push_back(newRoute(std::nullopt, chainID, std::nullopt, k.uid, 0));
    }
    if (routes.size() != routes_.size()) setRoutes(std::move(routes));
}

// --- Creating and removing single routes ----------------------------------------------------------------

void GraphStore::ensureRoute(const std::optional<std::string>& fromSource, const std::optional<UUID>& fromChain,
                             std::optional<int> fromPair, const std::string& to, int toPair) {
    std::vector<std::optional<std::string>> senders;
    if (fromSource) {
        for (auto& uid : routingSiblings(*fromSource)) senders.emplace_back(std::move(uid));
    } else if (!fromChain && !fromPair) {
        return;
    } else {
        senders.emplace_back(std::nullopt);
    }
    auto routes = routes_;
    for (const auto& sender : senders) {
        const bool present = std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) {
            return sameOrigin(r, sender, fromChain, fromPair) && r.toUID == to && r.toPair == toPair;
        });
        if (!present) routes.push_back(newRoute(sender, fromChain, fromPair, to, toPair));
    }
    if (routes.size() == routes_.size()) return;
    setRoutes(std::move(routes));
    services_.sounds.play(AppSoundFeedback::Event::cableConnected);
    matrixEnding();
}

void GraphStore::removeUntouchedRoute(const std::optional<std::string>& fromSource,
                                      const std::optional<UUID>& fromChain, std::optional<int> fromPair,
                                      const std::string& to, int toPair) {
    auto routes = routes_;
    std::erase_if(routes, [&](const RouteConfig& r) {
        return sameOrigin(r, fromSource, fromChain, fromPair) && r.toUID == to && r.toPair == toPair &&
               isUntouched(r);
    });
    if (routes.size() != routes_.size()) setRoutes(std::move(routes));
}

std::vector<std::string> GraphStore::routingSiblings(const std::string& sourceUID) const {
    const auto group = linkGroup(sourceUID);
    if (group && group->kind == LinkGroup::Kind::source) return group->memberUIDs;
    return {sourceUID};
}

bool GraphStore::removedWith(const RouteConfig& removed, const RouteConfig& candidate) const {
    if (candidate.id == removed.id) return true;
    // A chain or lane route goes alone; a source route takes the same cable of every group member.
    if (!removed.fromSource || !candidate.fromSource || candidate.fromChain) return false;
    const auto siblings = routingSiblings(*removed.fromSource);
    return std::find(siblings.begin(), siblings.end(), *candidate.fromSource) != siblings.end() &&
           candidate.fromPair == removed.fromPair && candidate.toUID == removed.toUID &&
           candidate.toPair == removed.toPair;
}

bool GraphStore::isUntouched(const RouteConfig& route) {
    return route.fromChannel == RouteConfig::both && route.toChannel == RouteConfig::both && route.gain == 1.0f &&
           !route.muted;
}

// --- Channels, plugging and order -----------------------------------------------------------------------

void GraphStore::cycleRouteChannels(const UUID& routeID) {
    auto routes = routes_;
    const auto found = std::find_if(routes.begin(), routes.end(), [&](const RouteConfig& r) { return r.id == routeID; });
    if (found == routes.end()) return;
    const std::string& c = found->fromChannel;
    found->fromChannel = c == RouteConfig::both ? RouteConfig::left
                         : c == RouteConfig::left ? RouteConfig::right
                                                  : RouteConfig::both;
    setRoutes(std::move(routes));
    matrixEnding();
}

void GraphStore::cycleSourceChannels(const std::string& sourceUID) {
    auto sources = sources_;
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const PatchEndpoint& s) { return s.uid == sourceUID; });
    if (found == sources.end()) return;
    constexpr float inUse = 0.001f;
    const float level = std::max({found->gainL, found->gainR, 0.05f});
    if (found->gainL > inUse && found->gainR > inUse) {
        found->gainL = level, found->gainR = 0.0f;
    } else if (found->gainL > inUse) {
        found->gainL = 0.0f, found->gainR = level;
    } else {
        found->gainL = level, found->gainR = level;
    }
    found->splitVolume = found->gainL != found->gainR;
    setSources(std::move(sources));
    gainsEnding();
}

void GraphStore::setSourceConnected(const std::string& sourceUID, bool connected) {
    auto sources = sources_;
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const PatchEndpoint& s) { return s.uid == sourceUID; });
    if (found == sources.end() || found->connected == connected) return;
    found->connected = connected;
    setSources(std::move(sources));
    services_.sounds.play(connected ? AppSoundFeedback::Event::cableConnected
                                    : AppSoundFeedback::Event::cableDisconnected);
    if (isRunning_) {
        // An unplugged source contributes nothing; the engine keeps its slot, so no rebuild.
        applySourceGains();
        updateWarning();
        notifyMutation();
    } else {
        structuralEnding();
    }
}

void GraphStore::setSinkConnected(const std::string& sinkUID, bool connected) {
    auto sinks = sinks_;
    const auto found =
        std::find_if(sinks.begin(), sinks.end(), [&](const PatchEndpoint& s) { return s.uid == sinkUID; });
    if (found == sinks.end() || found->connected == connected) return;
    found->connected = connected;
    setSinks(std::move(sinks));
    services_.sounds.play(connected ? AppSoundFeedback::Event::cableConnected
                                    : AppSoundFeedback::Event::cableDisconnected);
    structuralEnding();
}

void GraphStore::moveSource(int from, int to) {
    const int count = static_cast<int>(sources_.size());
    if (from < 0 || from >= count) return;
    to = std::clamp(to, 0, count - 1);
    if (to == from) return;
    auto sources = sources_;
    auto moved = std::move(sources[static_cast<std::size_t>(from)]);
    sources.erase(sources.begin() + from);
    sources.insert(sources.begin() + to, std::move(moved));
    setSources(std::move(sources));
    notifyMutation();
}

void GraphStore::moveSink(const std::string& sinkUID, const std::optional<std::string>& before) {
    auto sinks = sinks_;
    const auto found =
        std::find_if(sinks.begin(), sinks.end(), [&](const PatchEndpoint& s) { return s.uid == sinkUID; });
    if (found == sinks.end()) return;
    auto moved = std::move(*found);
    sinks.erase(found);
    const auto at = before ? std::find_if(sinks.begin(), sinks.end(),
                                          [&](const PatchEndpoint& s) { return s.uid == *before; })
                           : sinks.end();
    sinks.insert(at, std::move(moved));
    setSinks(std::move(sinks));
    notifyMutation();
}

// --- Gains, mutes and removal of single routes ---------------------------------------------------------

const RouteConfig* GraphStore::routeWithID(const UUID& routeID) const {
    const auto found =
        std::find_if(routes_.begin(), routes_.end(), [&](const RouteConfig& r) { return r.id == routeID; });
    return found == routes_.end() ? nullptr : &*found;
}

bool GraphStore::editRoute(const UUID& routeID, const std::function<bool(RouteConfig&)>& edit) {
    const RouteConfig* found = routeWithID(routeID);
    if (!found) return false;
    auto routes = routes_;
    if (!edit(routes[static_cast<std::size_t>(found - routes_.data())])) return false;
    setRoutes(std::move(routes));
    return true;
}

void GraphStore::setRouteGain(const UUID& routeID, float gain) {
    const float limited = GainTaper::limited(gain);
    const bool changed = editRoute(routeID, [&](RouteConfig& r) {
        if (r.gain == limited) return false;
        r.gain = limited;
        return true;
    });
    if (!changed) return;
    services_.sounds.play(AppSoundFeedback::Event::volumeChanged);
    matrixEnding();
}

void GraphStore::adjustRouteGain(const UUID& routeID, float delta) {
    const RouteConfig* route = routeWithID(routeID);
    if (route) setRouteGain(routeID, GainTaper::moved(route->gain, delta));
}

void GraphStore::setRouteMuted(const UUID& routeID, bool muted) {
    const bool changed = editRoute(routeID, [&](RouteConfig& r) {
        if (r.muted == muted) return false;
        r.muted = muted;
        return true;
    });
    if (changed) matrixEnding();
}

void GraphStore::updateRoute(const UUID& routeID, const std::optional<std::string>& fromChannel,
                             const std::optional<std::string>& toChannel, std::optional<float> gain,
                             std::optional<int> toPair) {
    // Committed whatever was given: the inspector saves its whole form at once.
    const bool found = editRoute(routeID, [&](RouteConfig& r) {
        if (fromChannel) r.fromChannel = *fromChannel;
        if (toChannel) r.toChannel = *toChannel;
        if (gain) r.gain = GainTaper::limited(*gain);
        if (toPair) r.toPair = std::max(*toPair, 0);
        return true;
    });
    if (found) matrixEnding();
}

void GraphStore::removeRoute(const UUID& routeID) {
    const RouteConfig* found = routeWithID(routeID);
    if (!found) return;
    const RouteConfig removed = *found;
    auto routes = routes_;
    std::erase_if(routes, [&](const RouteConfig& r) { return removedWith(removed, r); });
    setRoutes(std::move(routes));
    services_.sounds.play(AppSoundFeedback::Event::cableDisconnected);
    matrixEnding();
}

}  // namespace fw
