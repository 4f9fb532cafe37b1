// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <algorithm>

#include "App/PatchModel/EditRanges.hpp"
#include "App/PatchModel/GainTaper.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Shell/AppSoundFeedback.hpp"

namespace fw {

// --- Endings --------------------------------------------------------------------------------------------

void GraphStore::matrixEnding() {
    notifyMutation();
    if (run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
}

void GraphStore::gainsEnding() {
    applySourceGains();
    notifyMutation();
}

void GraphStore::structuralEnding(const std::string& reason) {
    const auto scope = edit();
    refreshOutputVolumes();
    refreshInputControls();
    updateWarning();
    notifyMutation();
    if (isRunning_)
        rebuild(reason);
    else
        pruneTapsToOwnedCards();
}

// --- Creating single routes ----------------------------------------------------------------------------

void GraphStore::ensureRoute(const std::optional<std::string>& fromSource, const std::optional<UUID>& fromChain,
                             std::optional<int> fromPair, const std::string& to, int toPair) {
    const auto scope = edit();
    const auto before = document_.routes();
    const bool added = edit().ensureRoute(fromSource, fromChain, fromPair, to, toPair, RouteConfig::Maker::user);
    if (added) services_.sounds.play(AppSoundFeedback::Event::cableConnected);
    // A cable drawn where a rule's stood makes it the user's: worth a save, not a sound.
    if (added || document_.routes() != before) matrixEnding();
}

// --- Channels, plugging and order -----------------------------------------------------------------------

void GraphStore::cycleRouteChannels(const UUID& routeID) {
    const auto scope = edit();
    auto routes = document_.routes();
    const auto found = std::find_if(routes.begin(), routes.end(), [&](const RouteConfig& r) { return r.id == routeID; });
    if (found == routes.end()) return;
    const std::string& c = found->fromChannel;
    found->fromChannel = c == RouteConfig::both ? RouteConfig::left
                         : c == RouteConfig::left ? RouteConfig::right
                                                  : RouteConfig::both;
    found->madeBy = RouteConfig::Maker::user;
    setRoutes(std::move(routes));
    matrixEnding();
}

void GraphStore::cycleSourceChannels(const std::string& sourceUID) {
    const auto scope = edit();
    auto sources = document_.sources();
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
    const auto scope = edit();
    auto sources = document_.sources();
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
    const auto scope = edit();
    auto sinks = document_.sinks();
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
    const auto scope = edit();
    const int count = static_cast<int>(document_.sources().size());
    if (from < 0 || from >= count) return;
    to = std::clamp(to, 0, count - 1);
    if (to == from) return;
    auto sources = document_.sources();
    auto moved = std::move(sources[static_cast<std::size_t>(from)]);
    sources.erase(sources.begin() + from);
    sources.insert(sources.begin() + to, std::move(moved));
    setSources(std::move(sources));
    notifyMutation();
}

void GraphStore::moveSink(const std::string& sinkUID, const std::optional<std::string>& before) {
    const auto scope = edit();
    auto sinks = document_.sinks();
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

bool GraphStore::editRoute(const UUID& routeID, const std::function<bool(RouteConfig&)>& change) {
    const RouteConfig* found = document_.route(routeID);
    if (!found) return false;
    auto routes = document_.routes();
    RouteConfig& route = routes[static_cast<std::size_t>(found - document_.routes().data())];
    if (!change(route)) return false;
    // A route the user edited is the user's: no rule takes it away.
    if (!(route == *found)) route.madeBy = RouteConfig::Maker::user;
    setRoutes(std::move(routes));
    return true;
}

void GraphStore::setRouteGain(const UUID& routeID, float gain) {
    const auto scope = edit();
    const float limited = GainTaper::limited(gain);
    storeGain(
        {.of = Preview::Of::route, .id = routeID},
        [&] {
            return editRoute(routeID, [&](RouteConfig& r) {
                if (r.gain == limited) return false;
                r.gain = limited;
                return true;
            });
        },
        [this] { matrixEnding(); });
}

void GraphStore::adjustRouteGain(const UUID& routeID, float delta) {
    const RouteConfig* route = document_.route(routeID);
    if (route) setRouteGain(routeID, GainTaper::moved(route->gain, delta));
}

void GraphStore::setRouteMuted(const UUID& routeID, bool muted) {
    const auto scope = edit();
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
    const auto scope = edit();
    const UUID id = routeID;
    if (gain) run_.takeGainPreview(PatchRun::GainPreview::Of::route, routeID);
    const bool found = editRoute(routeID, [&](RouteConfig& r) {
        if (fromChannel) r.fromChannel = *fromChannel;
        if (toChannel) r.toChannel = *toChannel;
        if (gain) r.gain = GainTaper::limited(*gain);
        // A pair no sink has is not taken: the route would lead nowhere, or past the matrix.
        if (toPair && *toPair < EditRanges::maxPairs) r.toPair = std::max(*toPair, 0);
        return true;
    });
    if (!found) return;
    // `routeID` may name the id inside the route list the edit replaced.
    if (const RouteConfig* edited = document_.route(id)) edit().giveWayTo(RouteConfig(*edited));
    matrixEnding();
}

void GraphStore::removeRoute(const UUID& routeID) {
    const auto scope = edit();
    if (!edit().removeRoute(routeID)) return;
    services_.sounds.play(AppSoundFeedback::Event::cableDisconnected);
    matrixEnding();
}

}  // namespace fw
