// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableGestureController.hpp"

#include <algorithm>

#include "UI/Graph/Cables/CableHitTests.hpp"
#include "UI/PatchView/PortRef.hpp"

namespace fw {
namespace {

/// Whether a drop at `p` lands on a card at either end of the picked-up `cable`: the port nearest to it,
/// the anchor's own included, is one of theirs; else the drop target is; else, with no target, the
/// anchor's card holds `p`.
bool landsOnItsOwnCards(const CableOverlayModel& model, GraphPoint p, const Cable& cable, const std::string& anchor,
                        const std::optional<std::string>& target) {
    // Compares cards and not ports, so another port on the same card counts as well.
    const auto own = [&](std::string_view id) {
        const std::string card = PortRef::nodeOf(id);
        return card == PortRef::nodeOf(cable.from) || card == PortRef::nodeOf(cable.to);
    };
    // A port near the pointer decides alone; the drop target and the anchor's zone are not asked
    // after it.
    if (const auto port = CableHitTests::nearestPort(p, model.portPoints(), {})) return own(*port);
    if (target) return own(*target);
    const auto& zones = model.inputs().zones;
    const auto zone = zones.find(anchor);
    return zone != zones.end() && zone->second.contains(p);
}

}  // namespace

void CableGestureController::reportPortHover(const std::optional<std::string>& port) {
    if (callbacks_.onPortHover) callbacks_.onPortHover(port);
}

void CableGestureController::hoverHitShape(GraphPoint p) {
    auto& state = model_.state();
    // The cable and port highlights exclude each other. The report goes out only if a port was
    // hovered, so further moves along a cable do not repeat it.
    if (state.hoveredPort) {
        state.hoveredPort.reset();
        reportPortHover(std::nullopt);
    }
    const auto& cables = model_.inputs().cables;
    const auto index = CableHitTests::nearestCable(p, cables, model_.routeCache().measures);
    // Keeps the id and not the index, so a changed cable list cannot make the highlight point at
    // another cable.
    state.hovered = index ? std::optional(cables[*index].id()) : std::nullopt;
}

void CableGestureController::leaveHitShape() { model_.state().hovered.reset(); }

void CableGestureController::click(GraphPoint p, bool optionHeld) {
    const auto& cables = model_.inputs().cables;
    const auto index = CableHitTests::nearestCable(p, cables, model_.routeCache().measures);
    if (!index) return;
    // Works on a copy, so the cable stays valid even if the callback changes the cable list.
    const Cable cable = cables[*index];
    const auto& callback = optionHeld ? callbacks_.onAltCut : callbacks_.onCut;
    if (callback) callback(cable);
}

std::optional<Cable> CableGestureController::hoveredRouteCable() {
    const auto& hovered = model_.state().hovered;
    if (!hovered) return std::nullopt;
    const auto& cables = model_.inputs().cables;
    // Looks the id up afresh on each call: a cable that has gone since the last hover, or one
    // without a routeID, yields nothing and so takes no scrolling.
    const auto it = std::find_if(cables.begin(), cables.end(), [&](const Cable& c) { return c.id() == *hovered; });
    if (it == cables.end() || !it->routeID) return std::nullopt;
    return *it;
}

bool CableGestureController::canCatchScroll() { return hoveredRouteCable().has_value(); }

void CableGestureController::scroll(double amount) {
    const auto cable = hoveredRouteCable();
    if (cable && callbacks_.onAdjustGain) callbacks_.onAdjustGain(*cable, static_cast<float>(amount) * scrollGainFactor);
}

void CableGestureController::enterGrip(const std::string& port) {
    auto& state = model_.state();
    // Repeated events inside the same grip end here, so each entry is reported once.
    if (state.hoveredPort == port) return;
    state.hoveredPort = port;
    state.hovered.reset();
    reportPortHover(port);
}

void CableGestureController::leaveGrip() {
    auto& state = model_.state();
    if (!state.hoveredPort) return;
    state.hoveredPort.reset();
    reportPortHover(std::nullopt);
}

void CableGestureController::pressGrip(const std::string& port, GraphPoint p) {
    // Only notes where the press began; the model stays untouched until moveGrip() sees enough
    // travel, so a plain press starts no drag.
    pressedPort_ = port;
    pressPoint_ = p;
}

void CableGestureController::moveGrip(GraphPoint p) {
    if (!pressedPort_) return;
    if (!isDragging()) {
        // Measured from the press point and not from the previous event, so slow movement adds up
        // to a drag as well.
        if (distance(pressPoint_, p) < dragStartDistance) return;
        // The same event goes on to updateDrag(), so the drag has a position from the start.
        beginDrag(*pressedPort_);
    }
    updateDrag(p);
}

void CableGestureController::releaseGrip(GraphPoint p) {
    // Without a drag, a release only forgets the pressed port.
    if (isDragging()) finishDrag(p);
    pressedPort_.reset();
}

void CableGestureController::beginDrag(const std::string& port) {
    auto& state = model_.state();
    state.dragFrom = port;
    const auto& cables = model_.inputs().cables;
    const bool monitor = PortId::isMonitor(port);
    const std::string monitored = monitor ? PortId::monitoredInput(port) : std::string();
    // Searches from the back, so of several cables at one port the last in the list is picked up.
    // For a monitor port it is the cable from a lane into the monitored input, since the monitor
    // port itself is not compared with the cable's ends.
    const auto match = std::find_if(cables.rbegin(), cables.rend(), [&](const Cable& c) {
        if (!c.cuttable) return false;
        if (monitor) return PortId::isLane(c.from) && c.to == monitored;
        return c.from == port || c.to == port;
    });
    // Without a match the drag draws a new cable instead of moving one.
    state.rewiringCable = match != cables.rend() ? std::optional(*match) : std::nullopt;
    state.hovered.reset();
    state.hoveredPort.reset();
    reportPortHover(std::nullopt);
}

void CableGestureController::updateDrag(GraphPoint p) {
    auto& state = model_.state();
    // Read without a check, so a drag must have begun; moveGrip() sees to that by calling
    // beginDrag() first.
    const std::string anchor = *model_.dragAnchor();
    // A port in reach wins over a cable: the end follows the pointer and any earlier snap is
    // dropped.
    if (CableHitTests::nearestPort(p, model_.portPoints(), anchor)) {
        state.dragTo = p;
        state.snapPoint.reset();
        return;
    }
    const auto& cables = model_.inputs().cables;
    const auto snap = CableHitTests::nearestCableSnap(p, cables, model_.routeCache().measures);
    // Cables that already join the anchor are not snapped to, as linking to them would lead back
    // to the anchor.
    if (snap && cables[snap->cable].from != anchor && cables[snap->cable].to != anchor) {
        state.dragTo = snap->point;
        state.snapPoint = snap->point;
        return;
    }
    state.dragTo = p;
    state.snapPoint.reset();
}

void CableGestureController::finishDrag(GraphPoint p) {
    auto& state = model_.state();
    const std::string anchor = *model_.dragAnchor();
    // The target and the pair are worked out while the drag state is still set; it is cleared
    // further down.
    const auto target = CableHitTests::dropTarget(p, model_.portPoints(), model_.inputs().zones, anchor);
    // A picked-up cable let go on a card it already joins was moved nowhere: it stays as it was, as when
    // put back where it came from.
    const bool onItsOwnCards =
        state.rewiringCable && landsOnItsOwnCards(model_, p, *state.rewiringCable, anchor, target);
    std::optional<std::pair<std::string, std::string>> pair;
    if (target) {
        pair = std::pair{anchor, *target};
    } else {
        const auto& cables = model_.inputs().cables;
        const auto snap = CableHitTests::nearestCableSnap(p, cables, model_.routeCache().measures);
        // The same test as in updateDrag(), so letting go uses a cable only where the drag would
        // snap to it.
        if (snap && cables[snap->cable].from != anchor && cables[snap->cable].to != anchor) {
            const Cable& cable = cables[snap->cable];
            // An output end sends its signal where the cable goes; an input end takes the cable's source.
            if (PortId::isOutput(anchor) || anchor.starts_with(PortId::source))
                pair = std::pair{anchor, cable.to};
            else
                pair = std::pair{cable.from, anchor};
        }
    }
    // Saved before the reset, because the decisions below still need the cable while the callbacks
    // should find the drag already over.
    const std::optional<Cable> pickedUp = state.rewiringCable;
    state.dragFrom.reset();
    state.dragTo.reset();
    state.snapPoint.reset();
    state.rewiringCable.reset();

    // Stands after the reset, so the drag ends even when nothing is to change.
    if (onItsOwnCards) return;
    if (pickedUp) {
        // A monitor grip stands for its output's input port.
        auto normal = [](const std::string& id) { return PortId::isMonitor(id) ? PortId::monitoredInput(id) : id; };
        // Compared both ways round, because the pair begins with the anchor, which may be either
        // end of the cable.
        const bool putBack = pair && ((normal(pair->first) == pickedUp->from && normal(pair->second) == pickedUp->to) ||
                                      (normal(pair->first) == pickedUp->to && normal(pair->second) == pickedUp->from));
        if (putBack) return;
        const auto& cables = model_.inputs().cables;
        // Compares the whole cable and not just its id: if it changed or vanished during the drag,
        // it is neither replugged nor cut.
        const bool stillThere = std::find(cables.begin(), cables.end(), *pickedUp) != cables.end();
        // A move goes out as one call where onReplug is set. Otherwise the cable is cut here and
        // the new pair connected below; a drop on nothing has no pair and ends as a cut.
        if (stillThere && pair && callbacks_.onReplug) return callbacks_.onReplug(*pickedUp, pair->first, pair->second);
        if (stillThere && callbacks_.onCut) callbacks_.onCut(*pickedUp);
    }
    // Reached by new cables, by moves without onReplug and by moves whose old cable is gone.
    if (pair) connect(pair->first, pair->second);
}

void CableGestureController::connect(const std::string& a, const std::string& b) {
    if (callbacks_.onConnect) callbacks_.onConnect(a, b);
}

void CableGestureController::disappear() {
    auto& state = model_.state();
    state.hovered.reset();
    state.hoveredPort.reset();
    // Reports even if no port was hovered, unlike leaveGrip().
    reportPortHover(std::nullopt);
}

}  // namespace fw
