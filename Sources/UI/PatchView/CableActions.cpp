// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/CableActions.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw::CableActions {
namespace {

using Kind = ElementRef::Kind;
using End = PortRef::End;

/// The element of the first of the two ports that passes `test`: only that one.
template <typename Test>
const ElementRef* firstOf(const PortRef& from, const PortRef& to, Test test) {
    if (test(from)) return &from.element;
    if (test(to)) return &to.element;
    return nullptr;
}

/// The element of that kind among the two ports, when the patch holds it.
const ElementRef* held(const PatchSnapshot& patch, const PortRef& from, const PortRef& to, Kind kind) {
    const ElementRef* element = firstOf(from, to, [&](const PortRef& p) { return p.element.kind == kind; });
    return element && patch.indexOf(*element) ? element : nullptr;
}

std::optional<int> laneAt(const PortRef& from, const PortRef& to, End end) {
    const ElementRef* lane =
        firstOf(from, to, [&](const PortRef& p) { return p.element.kind == Kind::lane && p.end == end; });
    if (!lane) return std::nullopt;
    return lane->pair;
}

/// The source a cable-layer name stands for, when it is one the patch holds.
std::optional<std::string> sourceOf(const GraphStore& store, std::string_view key) {
    const auto port = PatchSnapshot::of(store).port(key);
    if (!port || port->element.kind != Kind::source) return std::nullopt;
    return port->element.uid;
}

}  // namespace

void connectPorts(GraphStore& store, const PortRef& from, const PortRef& to) {
    const PatchSnapshot patch = PatchSnapshot::of(store);
    const ElementRef* source = held(patch, from, to, Kind::source);
    const ElementRef* chain = held(patch, from, to, Kind::chain);
    const ElementRef* output = held(patch, from, to, Kind::output);
    const auto laneIn = laneAt(from, to, End::in);
    const auto laneOut = laneAt(from, to, End::out);

    const auto sourceUID = [&] { return source->uid; };
    const auto chainID = [&] { return chain->id; };
    const auto outputUID = [&] { return output->uid; };
    // A lane heard on an output: from the lane's pair onto the output's first pair.
    const auto monitor = [&](int lane) {
        store.ensureRoute(std::nullopt, std::nullopt, lane, outputUID(), 0);
        store.setSinkConnected(outputUID(), true);
    };

    if (laneOut && output) return monitor(*laneOut);
    if (!laneIn) {
        if (source && chain) {
            store.setSourceChain(sourceUID(), chainID());
            store.setSourceConnected(sourceUID(), true);
        } else if (source && output) {
            store.setSourceChain(sourceUID(), std::nullopt);
            store.ensureRoute(sourceUID(), std::nullopt, std::nullopt, outputUID(), 0);
            store.setSourceConnected(sourceUID(), true);
            store.setSinkConnected(outputUID(), true);
        } else if (source) {
            store.setSourceConnected(sourceUID(), true);
        } else if (chain && output) {
            store.ensureRoute(std::nullopt, chainID(), std::nullopt, outputUID(), 0);
            store.setSinkConnected(outputUID(), true);
        } else if (output) {
            store.setSinkConnected(outputUID(), true);
        }
        return;
    }
    if (output) return monitor(*laneIn);
    if (source) {
        store.setSourceChain(sourceUID(), std::nullopt);
        store.ensureRoute(sourceUID(), std::nullopt, std::nullopt, patch.ownUID(), *laneIn);
        store.setSourceConnected(sourceUID(), true);
    } else if (chain) {
        store.ensureRoute(std::nullopt, chainID(), std::nullopt, patch.ownUID(), *laneIn);
    }
}

void cutCable(GraphStore& store, const Cable& cable) {
    if (cable.routeID) return store.removeRoute(*cable.routeID);
    if (const auto uid = sourceOf(store, cable.from)) store.setSourceConnected(*uid, false);
}

void altCut(GraphStore& store, const Cable& cable) {
    if (cable.routeID) return store.cycleRouteChannels(*cable.routeID);
    if (!cable.stereo) return;
    if (const auto uid = sourceOf(store, cable.from)) store.cycleSourceChannels(*uid);
}

void adjustGain(GraphStore& store, const Cable& cable, float step) {
    if (cable.routeID) store.adjustRouteGain(*cable.routeID, step);
}

void replug(GraphStore& store, const Cable& cable, const PortRef& anchor, const PortRef& target) {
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
        if (contains(afterCut, route.id)) continue;
        // The new route of the same origin takes over what the user had set on the old one.
        const auto old = std::find_if(cut.begin(), cut.end(), [&](const RouteConfig& r) {
            return r.fromSource == route.fromSource && r.fromChain == route.fromChain && r.fromPair == route.fromPair;
        });
        if (old == cut.end()) continue;
        if (old->gain != route.gain || old->fromChannel != route.fromChannel || old->toChannel != route.toChannel)
            store.updateRoute(route.id, old->fromChannel, old->toChannel, old->gain, std::nullopt);
        if (old->muted) store.setRouteMuted(route.id, true);
    }
}

}  // namespace fw::CableActions
