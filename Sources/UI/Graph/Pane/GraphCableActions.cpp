// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/GraphCableActions.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/Graph/Pane/GraphCableList.hpp"
#include "UI/Graph/Pane/GraphPatch.hpp"

namespace fw::GraphCableActions {
namespace {

/// The first of the two ids that passes `test`, parsed by `parse`: only that one, right or wrong.
template <typename Test, typename Parse>
auto firstOf(std::string_view from, std::string_view to, Test test, Parse parse) -> decltype(parse(from)) {
    // The first id is tested before the second, so it wins if both pass. If it passes but does not
    // parse, the result is empty and the second id is not tried.
    if (test(from)) return parse(from);
    if (test(to)) return parse(to);
    return std::nullopt;
}

bool isLane(std::string_view id) { return id.starts_with("pair"); }

}  // namespace

// The ends may come in either order, so each kind of port is looked for in both ids. The kinds
// found then decide which store calls are made; a pairing that no branch covers leaves the store
// as it is.
void connectPorts(GraphStore& store, std::string_view from, std::string_view to) {
    const GraphPatch patch = GraphPatch::of(store);
    const auto source = firstOf(from, to, [](auto id) { return id.starts_with("src"); },
                                [&](auto id) { return GraphCableList::sourceIndex(patch, id); });
    const auto chain = firstOf(from, to, [](auto id) { return id.starts_with("ch"); },
                               [&](auto id) { return GraphCableList::chainIndex(patch, id); });
    const auto output = firstOf(from, to, [](auto id) { return id.starts_with("out"); },
                                [&](auto id) { return GraphCableList::outputIndex(patch, id); });
    const auto laneIn = firstOf(from, to, [](auto id) { return isLane(id) && id.ends_with(".in"); },
                                [](auto id) { return GraphCableList::pairIndex(id); });
    const auto laneOut = firstOf(from, to, [](auto id) { return isLane(id) && id.ends_with(".out"); },
                                 [](auto id) { return GraphCableList::pairIndex(id); });

    // These three dereference their optional without a check, so call them only in a branch that
    // has tested it.
    const auto sourceUID = [&] { return patch.sources[static_cast<std::size_t>(*source)].uid; };
    const auto chainID = [&] { return patch.chains[static_cast<std::size_t>(*chain)].id; };
    const auto outputUID = [&] { return patch.visibleSinks()[static_cast<std::size_t>(*output)]->uid; };
    // A lane heard on an output: from the lane's pair onto the output's first pair.
    const auto monitor = [&](int lane) {
        // The first three arguments are the origin as source, chain or lane, of which one is set;
        // then come the target's uid and its pair.
        store.ensureRoute(std::nullopt, std::nullopt, lane, outputUID(), 0);
        store.setSinkConnected(outputUID(), true);
    };

    if (laneOut && output) return monitor(*laneOut);
    if (!laneIn) {
        if (source && chain) {
            // The chain is assigned first and the source plugged in after; cables() draws the
            // chain cable only when both are set.
            store.setSourceChain(sourceUID(), chainID());
            store.setSourceConnected(sourceUID(), true);
        } else if (source && output) {
            // A connected source with a chain gets a chain cable from cables(), so the assignment
            // is cleared and the new route alone stands for this connection.
            store.setSourceChain(sourceUID(), std::nullopt);
            store.ensureRoute(sourceUID(), std::nullopt, std::nullopt, outputUID(), 0);
            store.setSourceConnected(sourceUID(), true);
            store.setSinkConnected(outputUID(), true);
        } else if (source) {
            // The other end is no chain and no output here, so the source is just plugged in again
            // with the chain and routes it has.
            store.setSourceConnected(sourceUID(), true);
        } else if (chain && output) {
            store.ensureRoute(std::nullopt, chainID(), std::nullopt, outputUID(), 0);
            store.setSinkConnected(outputUID(), true);
        } else if (output) {
            store.setSinkConnected(outputUID(), true);
        }
        return;
    }
    // A lane's input end paired with an output does the same as its output end: the lane is heard
    // there.
    if (output) return monitor(*laneIn);
    if (source) {
        store.setSourceChain(sourceUID(), std::nullopt);
        // The lane's number becomes the target pair on the own device: lane 2 gives pair 2.
        store.ensureRoute(sourceUID(), std::nullopt, std::nullopt, patch.ownUID(), *laneIn);
        store.setSourceConnected(sourceUID(), true);
    } else if (chain) {
        store.ensureRoute(std::nullopt, chainID(), std::nullopt, patch.ownUID(), *laneIn);
    }
}

// A cable with a route loses that route. Without one it is a source's chain cable: the source is
// only unplugged and this call leaves its chain assignment alone, so connectPorts can plug it in
// again.
void cutCable(GraphStore& store, const Cable& cable) {
    if (cable.routeID) return store.removeRoute(*cable.routeID);
    if (!cable.from.starts_with("src")) return;
    const GraphPatch patch = GraphPatch::of(store);
    if (const auto i = GraphCableList::sourceIndex(patch, cable.from))
        store.setSourceConnected(patch.sources[static_cast<std::size_t>(*i)].uid, false);
}

// A route cycles its own channels. A chain cable has no route, so the source's channels are cycled
// instead, and only if it is stereo.
void altCut(GraphStore& store, const Cable& cable) {
    if (cable.routeID) return store.cycleRouteChannels(*cable.routeID);
    if (!cable.stereo || !cable.from.starts_with("src")) return;
    const GraphPatch patch = GraphPatch::of(store);
    if (const auto i = GraphCableList::sourceIndex(patch, cable.from))
        store.cycleSourceChannels(patch.sources[static_cast<std::size_t>(*i)].uid);
}

// Only a route has a gain of its own to step; for a chain cable this does nothing.
void adjustGain(GraphStore& store, const Cable& cable, float step) {
    if (cable.routeID) store.adjustRouteGain(*cable.routeID, step);
}

// Compares the store's routes before the cut, after it and after the connect to learn which went
// and which are new. For example, a chain's route with gain 0.5 is moved to another output: the
// new route has a new id but the same chain, so it is given 0.5.
void replug(GraphStore& store, const Cable& cable, std::string_view anchor, std::string_view target) {
    const std::vector<RouteConfig> before = store.routes();
    cutCable(store, cable);
    const std::vector<RouteConfig> afterCut = store.routes();
    connectPorts(store, anchor, target);
    const std::vector<RouteConfig> afterConnect = store.routes();

    auto contains = [](const std::vector<RouteConfig>& routes, const UUID& id) {
        return std::any_of(routes.begin(), routes.end(), [&](const RouteConfig& r) { return r.id == id; });
    };
    std::vector<RouteConfig> cut;
    for (const auto& route : before)
        if (!contains(afterCut, route.id)) cut.push_back(route);
    for (const auto& route : afterConnect) {
        // A route that was there before the connect keeps its own settings.
        if (contains(afterCut, route.id)) continue;
        // The new route of the same origin takes over what the user had set on the old one.
        const auto old = std::find_if(cut.begin(), cut.end(), [&](const RouteConfig& r) {
            // Only the origin is compared, since the target is what a replug changes. A new route
            // from another origin keeps the values it was made with.
            return r.fromSource == route.fromSource && r.fromChain == route.fromChain && r.fromPair == route.fromPair;
        });
        if (old == cut.end()) continue;
        if (old->gain != route.gain || old->fromChannel != route.fromChannel || old->toChannel != route.toChannel)
            store.updateRoute(route.id, old->fromChannel, old->toChannel, old->gain, std::nullopt);
        // Mute is not among the values passed to updateRoute, so it is carried over by a call of
        // its own.
        if (old->muted) store.setRouteMuted(route.id, true);
    }
}

}  // namespace fw::GraphCableActions
