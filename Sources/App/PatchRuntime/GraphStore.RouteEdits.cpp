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
    // Opens no edit scope of its own: the callers hold one. The document is already changed here,
    // so listeners and the engine both see the new routes.
    notifyMutation();
    // The engine gets the whole resolved matrix, not a difference. Without an engine the change
    // lives in the document alone.
    if (run_.engine()) run_.engine()->applyMatrixRoutes(resolveRoutes());
}

// For changes that touch only source gains: no routes are resolved and nothing is rebuilt.
// applySourceGains does nothing while there is no engine.
void GraphStore::gainsEnding() {
    applySourceGains();
    notifyMutation();
}

// The heaviest ending, for changes a running engine must be rebuilt for. Volumes, input controls
// and the warning are refreshed before listeners are told, so they read current values.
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

// --- The user's cables ---------------------------------------------------------------------------------

void GraphStore::ensureRoute(const std::optional<std::string>& fromSource, const std::optional<UUID>& fromChain,
                             std::optional<int> fromPair, const std::string& to, int toPair) {
    const auto scope = edit();
    // A cable drawn where a rule's stood makes it the user's: worth a save, not a sound.
    if (rewire(Routing::draw(document_, {fromSource, fromChain, fromPair}, to, toPair))) matrixEnding();
}

void GraphStore::connectPorts(const Routing::Port& a, const Routing::Port& b) {
    const auto scope = edit();
    using Kind = ElementRef::Kind;
    // The element of that kind at either end, when the patch holds it.
    const auto held = [&](Kind kind) -> const ElementRef* {
        // The first port of the wanted kind decides: if its element is gone from the patch the
        // answer is null, and the other port is not tried.
        for (const Routing::Port* port : {&a, &b}) {
            if (port->element.kind != kind) continue;
            const ElementRef& e = port->element;
            // The own device does not pass as an output here; as a target it is reached through a
            // lane, which also names the pair.
            const bool present = kind == Kind::source  ? source(e.uid) != nullptr
                                 : kind == Kind::output ? sink(e.uid) != nullptr && e.uid != ownDeviceUID()
                                 : kind == Kind::chain  ? chainIndex(e.id).has_value()
                                                        : true;
            return present ? &e : nullptr;
        }
        return nullptr;
    };
    // A lane port has two sides: with `into` true the cable ends in the lane, with false it starts
    // there. The result is the lane's pair.
    const auto laneAt = [&](bool into) -> std::optional<int> {
        for (const Routing::Port* port : {&a, &b})
            if (port->element.kind == Kind::lane && port->into == into) return port->element.pair;
        return std::nullopt;
    };
    const ElementRef* from = held(Kind::source);
    const ElementRef* chain = held(Kind::chain);
    const ElementRef* output = held(Kind::output);
    const auto laneIn = laneAt(true);
    const auto laneOut = laneAt(false);

    // A lane heard on an output: from the lane's pair onto the output's first pair.
    const auto monitor = [&](int lane) {
        ensureRoute(std::nullopt, std::nullopt, lane, output->uid, 0);
        setSinkConnected(output->uid, true);
    };
    // The side of the lane makes no difference once the other end is an output: both cases monitor
    // the lane. Past these two returns a lane input and an output never occur together, so the
    // target below is unambiguous.
    if (laneOut && output) return monitor(*laneOut);
    if (laneIn && output) return monitor(*laneIn);
    // A cable into lane 2 becomes a route to the own device with pair 2; one to an output goes to
    // that output's pair 0.
    const std::optional<std::string> target = laneIn ? std::optional(ownDeviceUID())
                                              : output ? std::optional(output->uid)
                                                       : std::nullopt;
    const int pair = laneIn.value_or(0);
    // Source to chain draws no route: the source is assigned to the chain and is heard through the
    // chain's own routes.
    if (from && chain && !laneIn) {
        setSourceChain(from->uid, chain->id);
        setSourceConnected(from->uid, true);
    } else if (from) {
        // Drawn straight from a source, the cable is the source's own: it leaves its chain for it.
        if (target) {
            setSourceChain(from->uid, std::nullopt);
            ensureRoute(from->uid, std::nullopt, std::nullopt, *target, pair);
        }
        // Also reached without a target, for instance when the output is no longer in the patch:
        // the source is then merely plugged in.
        setSourceConnected(from->uid, true);
    } else if (chain && target) {
        ensureRoute(std::nullopt, chain->id, std::nullopt, *target, pair);
    }
    // Comes after the route is drawn, because plugging in a sink may rebuild the running engine,
    // and the rebuild should find the route in the document.
    if (output && !laneIn) setSinkConnected(output->uid, true);
}

void GraphStore::cutCable(const Routing::CableRef& cable) {
    // A cable without a route is the source's own plug: cutting it unplugs the source but leaves
    // its chain assignment, so plugging it in again restores the path.
    if (cable.route) return removeRoute(*cable.route);
    if (cable.source) setSourceConnected(*cable.source, false);
}

void GraphStore::replugCable(const Routing::CableRef& cable, const Routing::Port& anchor, const Routing::Port& target) {
    const auto scope = edit();
    // Copies, not references: cutting and connecting both change the document's list. Before minus
    // afterCut gives the routes lost, afterConnect minus afterCut the routes gained.
    const std::vector<RouteConfig> before = document_.routes();
    cutCable(cable);
    const std::vector<RouteConfig> afterCut = document_.routes();
    connectPorts(anchor, target);
    const std::vector<RouteConfig> afterConnect = document_.routes();

    const auto contains = [](const std::vector<RouteConfig>& routes, const UUID& id) {
        return std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) { return r.id == id; });
    };
    std::vector<RouteConfig> cut;
    for (const auto& route : before)
        if (!contains(afterCut, route.id)) cut.push_back(route);
    for (const auto& route : afterConnect) {
        // A route that was there before the new connection keeps its own settings, even if the
        // cable was dropped right onto it.
        if (contains(afterCut, route.id)) continue;
        // The new route of the same origin takes over what the user had set on the old one.
        const auto old = std::find_if(cut.begin(), cut.end(), [&](const RouteConfig& r) {
            return r.fromSource == route.fromSource && r.fromChain == route.fromChain && r.fromPair == route.fromPair;
        });
        if (old == cut.end()) continue;
        // A cut route with gain 0.5, muted, hands both to its successor. toPair is not carried
        // over, since the new target decides it. Connecting has already sent the route with its
        // fresh values, hence another ending.
        if (rewire(Routing::edit(document_, route.id,
                                 {.fromChannel = old->fromChannel, .toChannel = old->toChannel, .gain = old->gain,
                                  .muted = old->muted})))
            matrixEnding();
    }
}

// --- Channels, plugging and order -----------------------------------------------------------------------

void GraphStore::cycleRouteChannels(const UUID& routeID) {
    const auto scope = edit();
    const RouteConfig* route = document_.route(routeID);
    if (!route) return;
    const std::string& c = route->fromChannel;
    // Steps both, left, right and back to both. An unknown word also becomes both, which is how
    // resolveRoutes already plays it.
    const std::string next = c == RouteConfig::both ? RouteConfig::left
                             : c == RouteConfig::left ? RouteConfig::right
                                                      : RouteConfig::both;
    editRoute(routeID, {.fromChannel = next});
    matrixEnding();
}

void GraphStore::cycleSourceChannels(const std::string& sourceUID) {
    const auto scope = edit();
    auto sources = document_.sources();
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const PatchEndpoint& s) { return s.uid == sourceUID; });
    if (found == sources.end()) return;
    constexpr float inUse = 0.001f;
    // The louder side sets the level for the whole cycle: 0.8/0.5 becomes 0.8/0, then 0/0.8, then
    // 0.8/0.8, so the old balance is not kept. The floor of 0.05 makes a source silent on both
    // sides come back at 0.05/0.05.
    const float level = std::max({found->gainL, found->gainR, 0.05f});
    if (found->gainL > inUse && found->gainR > inUse) {
        found->gainL = level, found->gainR = 0.0f;
    } else if (found->gainL > inUse) {
        found->gainL = 0.0f, found->gainR = level;
    } else {
        found->gainL = level, found->gainR = level;
    }
    found->splitVolume = found->gainL != found->gainR;
    // `found` points into this local copy and must not be used once the list is moved away.
    setSources(std::move(sources));
    gainsEnding();
}

void GraphStore::setSourceConnected(const std::string& sourceUID, bool connected) {
    const auto scope = edit();
    auto sources = document_.sources();
    const auto found =
        std::find_if(sources.begin(), sources.end(), [&](const PatchEndpoint& s) { return s.uid == sourceUID; });
    // An unchanged state ends here, without sound or notification, so connectPorts can call this
    // without checking first.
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
    // Unlike a source, a sink that is plugged or unplugged rebuilds a running engine.
    structuralEnding();
}

void GraphStore::moveSource(int from, int to) {
    const auto scope = edit();
    const int count = static_cast<int>(document_.sources().size());
    // Also catches the empty list, for which the clamp below would get an upper bound under its
    // lower one.
    if (from < 0 || from >= count) return;
    to = std::clamp(to, 0, count - 1);
    if (to == from) return;
    auto sources = document_.sources();
    auto moved = std::move(sources[static_cast<std::size_t>(from)]);
    sources.erase(sources.begin() + from);
    // `to` is the final position, counted after the removal: moving 0 to 2 in A B C D gives B C A
    // D.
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
    // Searched only after the erase, which invalidates earlier iterators. With no `before`, or one
    // not among the remaining sinks, the sink goes to the end; C moved before A in A B C gives C A
    // B.
    const auto at = before ? std::find_if(sinks.begin(), sinks.end(),
                                          [&](const PatchEndpoint& s) { return s.uid == *before; })
                           : sinks.end();
    sinks.insert(at, std::move(moved));
    setSinks(std::move(sinks));
    notifyMutation();
}

// --- Gains, mutes and removal of single routes ---------------------------------------------------------

bool GraphStore::editRoute(const UUID& routeID, const Routing::RouteEdit& change) {
    // Changes the document only and reports whether anything changed; the caller still owes
    // matrixEnding.
    return rewire(Routing::edit(document_, routeID, change));
}

void GraphStore::setRouteGain(const UUID& routeID, float gain) {
    const auto scope = edit();
    const float limited = GainTaper::limited(gain);
    // The write and its ending are handed over as separate steps, together with the route the gain
    // preview belongs to.
    storeGain(
        {.of = Preview::Of::route, .id = routeID},
        [&] {
            return editRoute(routeID, {.gain = limited});
        },
        [this] { matrixEnding(); });
}

void GraphStore::adjustRouteGain(const UUID& routeID, float delta) {
    const RouteConfig* route = document_.route(routeID);
    // Steps from the stored gain; setRouteGain then limits the result. An unknown route is
    // ignored.
    if (route) setRouteGain(routeID, GainTaper::moved(route->gain, delta));
}

void GraphStore::setRouteMuted(const UUID& routeID, bool muted) {
    const auto scope = edit();
    // The gain stays stored while muted: resolveRoutes closes the route's gate instead, so
    // unmuting brings back the old level.
    if (editRoute(routeID, {.muted = muted})) matrixEnding();
}

void GraphStore::updateRoute(const UUID& routeID, const std::optional<std::string>& fromChannel,
                             const std::optional<std::string>& toChannel, std::optional<float> gain,
                             std::optional<int> toPair) {
    // Committed whatever was given: the inspector saves its whole form at once.
    const auto scope = edit();
    if (!document_.route(routeID)) return;
    // The preview is taken before matrixEnding resolves the routes with their played gains, so the
    // saved gain is the one heard.
    if (gain) run_.takeGainPreview(PatchRun::GainPreview::Of::route, routeID);
    // Fields left empty are not changed; a given gain passes the same limit as in setRouteGain.
    editRoute(routeID, {.fromChannel = fromChannel,
                        .toChannel = toChannel,
                        .gain = gain ? std::optional(GainTaper::limited(*gain)) : std::nullopt,
                        .toPair = toPair});
    matrixEnding();
}

void GraphStore::removeRoute(const UUID& routeID) {
    const auto scope = edit();
    // Nothing is sent or announced when the cut changes nothing.
    if (rewire(Routing::cut(document_, routeID))) matrixEnding();
}

}  // namespace fw
