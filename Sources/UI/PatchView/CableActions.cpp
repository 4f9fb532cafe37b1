// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/PatchView/CableActions.hpp"

#include "App/PatchRuntime/GraphStore.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw::CableActions {
namespace {

// Two-valued for the store: false for an out end, true for any other.
Routing::Port portOf(const PortRef& port) { return {port.element, port.end != PortRef::End::out}; }

/// The cable as the store takes it: its route, or the source whose cable into its chain it is.
Routing::CableRef refOf(const GraphStore& store, const Cable& cable) {
    // A route identifies the cable by itself, so the snapshot is consulted only for cables without
    // one.
    if (cable.routeID) return {cable.routeID, std::nullopt};
    const auto port = PatchSnapshot::of(store).port(cable.from);
    // A port that isn't found or belongs to no source gives an empty reference: altCut then does
    // nothing, while cutCable and replug pass it on to the store.
    if (!port || port->element.kind != ElementRef::Kind::source) return {};
    return {std::nullopt, port->element.uid};
}

}  // namespace

void connectPorts(GraphStore& store, const PortRef& from, const PortRef& to) {
    store.connectPorts(portOf(from), portOf(to));
}

void cutCable(GraphStore& store, const Cable& cable) { store.cutCable(refOf(store, cable)); }

void altCut(GraphStore& store, const Cable& cable) {
    if (cable.routeID) return store.cycleRouteChannels(*cable.routeID);
    // The stereo flag matters only for cables without a route; one with a route has cycled its
    // channels above whatever the flag says.
    if (!cable.stereo) return;
    if (const auto source = refOf(store, cable).source) store.cycleSourceChannels(*source);
}

void adjustGain(GraphStore& store, const Cable& cable, float step) {
    // A cable without a route has no gain to adjust here, so the step is dropped.
    if (cable.routeID) store.adjustRouteGain(*cable.routeID, step);
}

void replug(GraphStore& store, const Cable& cable, const PortRef& anchor, const PortRef& target) {
    store.replugCable(refOf(store, cable), portOf(anchor), portOf(target));
}

}  // namespace fw::CableActions
