// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableOverlayModel.hpp"

#include <algorithm>

namespace fw {

// Takes over the new inputs, derives the port points from them at once and marks the filtered
// cable list stale. The route cache is left alone: routeCache() compares keys on its next call, so
// inputs that lead to an equal key cause no new routing.
void CableOverlayModel::setInputs(CableOverlayInputs inputs) {
    inputs_ = std::move(inputs);
    // Has to follow the move, because vertical() reads the flow direction from inputs_.
    portPoints_ = derivePortPoints(inputs_.anchors, inputs_.zones, vertical());
    layerCablesValid_ = false;
}

// A zone with the port's own id overrides its published anchor; without one the anchor is kept. In
// vertical flow a zone spanning x 100 to 200 and y 50 to 90 puts an input at (150, 34), a lane at
// (150, 17) and an output at (150, 106).
PortPoints CableOverlayModel::derivePortPoints(const PortPoints& anchors, const CardZones& zones, bool vertical) {
    PortPoints points;
    for (const auto& [id, anchor] : anchors) {
        const auto zone = zones.find(id);
        if (zone == zones.end()) {
            points[id] = anchor;
            continue;
        }
        const GraphRect& r = zone->second;
        // The lane test comes first, so an id that also passes the input test still gets the
        // 33-point distance.
        if (PortId::isLane(id))
            points[id] = vertical ? GraphPoint{r.midX(), r.minY() - 33} : GraphPoint{r.minX() - 33, r.midY()};
        else if (PortId::isInput(id))
            points[id] = vertical ? GraphPoint{r.midX(), r.minY() - 16} : GraphPoint{r.minX() - 16, r.midY()};
        else
            points[id] = vertical ? GraphPoint{r.midX(), r.maxY() + 16} : GraphPoint{r.maxX() + 16, r.midY()};
    }
    // This pass walks the zones, not the anchors, so a monitor port gets its point even if the
    // card published no anchor. It lies on the side opposite the card's own input point.
    for (const auto& [id, r] : zones) {
        if (!id.starts_with(PortId::output) || !PortId::isInput(id)) continue;
        points[PortId::monitorOf(id)] = vertical ? GraphPoint{r.midX(), r.maxY() + 16} : GraphPoint{r.maxX() + 16, r.midY()};
    }
    return points;
}

// state() hands out a mutable reference, so no setter can report a pick-up; the list is therefore
// checked against the cable it was last built without. The returned reference is to a member that
// a later call may rebuild.
const std::vector<Cable>& CableOverlayModel::layerCables() {
    if (layerCablesValid_ && layerCablesRewiring_ == state_.rewiringCable) return layerCables_;
    layerCables_ = inputs_.cables;
    if (state_.rewiringCable) {
        // The picked-up cable is the last equal one, as the pick-up searched from the back.
        const auto it = std::find(layerCables_.rbegin(), layerCables_.rend(), *state_.rewiringCable);
        // base() of a reverse iterator lies one past its element, so stepping on once first yields
        // the forward iterator to the match itself. One entry is erased, and equal duplicates
        // stay.
        if (it != layerCables_.rend()) layerCables_.erase(std::next(it).base());
    }
    layerCablesRewiring_ = state_.rewiringCable;
    layerCablesValid_ = true;
    return layerCables_;
}

// Works on a copy, so the cached list keeps the input order. With cables a, b, c and a hovered,
// the result is b, c, a; the stable partition keeps the others in sequence.
std::vector<Cable> CableOverlayModel::drawingOrder() {
    std::vector<Cable> order = layerCables();
    if (state_.hovered) {
        std::stable_partition(order.begin(), order.end(), [&](const Cable& c) { return c.id() != *state_.hovered; });
    }
    return order;
}

std::vector<Cable> CableOverlayModel::drawnCables() {
    const auto& lines = routeCache().lines;
    std::vector<Cable> drawn;
    // The elements are moved out of the temporary copy that drawingOrder() returned, which leaves
    // layerCables_ untouched.
    for (auto& cable : drawingOrder())
        if (lines.contains(cable.id())) drawn.push_back(std::move(cable));
    return drawn;
}

// Leaves out a picked-up cable, unlike the const methods, which build their geometry from
// inputs_.cables because layerCables() may rebuild its cache and so is not const.
CableGeometry CableOverlayModel::geometry() {
    return CableGeometry(layerCables(), inputs_.flowDirection, inputs_.gridGap, inputs_.fedPairs);
}

CableRouteKey CableOverlayModel::routeKey() {
    CableRouteKey key;
    key.points = portPoints_;
    key.zones = inputs_.zones;
    // Uses the layer order, not the drawing order, so that hovering changes the hovered field
    // alone and not this list.
    for (const auto& cable : layerCables()) key.cables.push_back(cable.id() + (cable.cuttable ? "|true" : "|false"));
    key.hovered = state_.hovered;
    key.vertical = vertical();
    key.gridGap = inputs_.gridGap;
    key.size = size_;
    return key;
}

namespace {

/// Whether two keys name the same cables in the same order, whatever their cuttable flags.
bool sameCables(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Cutting at the last bar keeps ids that contain bars whole: "a|b|true" and "a|b|false" both
    // compare as "a|b". Lists of different lengths are unequal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const std::string& x, const std::string& y) {
        return std::string_view(x).substr(0, x.rfind('|')) == std::string_view(y).substr(0, y.rfind('|'));
    });
}

}  // namespace

// Returns at once on an equal key, otherwise refreshes in stages: lines, routes, measures and
// junctions on a reroute, the revisions by their own tests, and the bridges on every key change.
// The result refers to the member cache, so a later call can change what a caller holds.
const CableRouteCache& CableOverlayModel::routeCache() {
    CableRouteKey key = routeKey();
    if (cache_.key && *cache_.key == key) return cache_;

    const CableRouteKey* old = cache_.key ? &*cache_.key : nullptr;
    // The router reads the points, zones, flow and gutter and which cables there are; the hovered
    // cable only changes the drawing order, which the bridges alone depend on.
    const bool reroute = !old || old->points != key.points || old->zones != key.zones ||
                         old->vertical != key.vertical || old->gridGap != key.gridGap ||
                         !sameCables(old->cables, key.cables);
    auto geometry = this->geometry();
    if (reroute) {
        cache_.lines = geometry.routedLines(portPoints_, inputs_.zones);
        cache_.routes.clear();
        cache_.measures.clear();
        for (const auto& [id, line] : cache_.lines) {
            auto route = CableGeometry::roundedManhattanPath(line);
            // The measure is built before the next line moves the route away.
            cache_.measures.emplace(id, GraphPathMeasure(route));
            cache_.routes.emplace(id, std::move(route));
        }
        cache_.junctions = geometry.junctionMarks(cache_.lines);
        ++cache_.linesRevision;
        ++cache_.routerRuns;
    }
    // Without an old key, reroute is true and the null pointer is not read. A flipped cuttable
    // flag alone raises this revision without a router run.
    if (reroute || old->cables != key.cables) ++cache_.cutBandRevision;
    if (!old || old->size != key.size || old->zones != key.zones) ++cache_.areaRevision;

    // drawnCables() does the same filtering but calls routeCache() itself; with the new key not
    // stored yet, using it here would recurse without end.
    std::vector<Cable> drawn;
    for (const auto& cable : drawingOrder())
        if (cache_.lines.contains(cable.id())) drawn.push_back(cable);
    cache_.bridges = CableGeometry::bridges(drawn, cache_.lines);
    // Stored last, because `old` points into cache_.key and the comparisons above still read it.
    cache_.key = std::move(key);
    return cache_;
}

// A focus set that is present but empty dims every cable, while an absent one dims none.
bool CableOverlayModel::isDimmed(const std::string& cableID) const {
    return inputs_.focusedCableIDs && !inputs_.focusedCableIDs->contains(cableID);
}

CableStroke CableOverlayModel::cableView(const Cable& cable, const Polyline& line) const {
    const CableGeometry geometry(inputs_.cables, inputs_.flowDirection, inputs_.gridGap, inputs_.fedPairs);
    CableStroke stroke;
    const std::string id = cable.id();
    stroke.base = CableGeometry::roundedManhattanPath(line);
    stroke.active = cable.active;
    stroke.isHot = state_.hovered == id;
    if (inputs_.focusedCableIDs) stroke.focusState = inputs_.focusedCableIDs->contains(id);
    if (cable.split)
        stroke.split = std::pair{CableGeometry::roundedManhattanPath(geometry.offsetLine(line, +CableStroke::strandOffset)),
                                 CableGeometry::roundedManhattanPath(geometry.offsetLine(line, -CableStroke::strandOffset))};
    stroke.activeL = cable.activeL;
    stroke.activeR = cable.activeR;
    return stroke;
}

std::vector<OverviewBus> CableOverlayModel::overviewBuses() {
    if (!inputs_.overview) return {};
    // The buses use the published anchors, not the derived port points that the single cables use.
    return OverviewBusLayout::buses(layerCables(), inputs_.anchors, inputs_.portLabels, state_.hovered);
}

std::vector<CableStrokeItem> CableOverlayModel::strokes() {
    const auto& lines = routeCache().lines;
    std::vector<CableStrokeItem> items;
    for (const auto& cable : drawingOrder()) {
        const auto line = lines.find(cable.id());
        if (line == lines.end()) continue;
        std::string id = cable.id();
        const double opacity = isDimmed(id) ? dimmedOpacity : 1;
        items.push_back({std::move(id), cableView(cable, line->second), opacity});
    }
    return items;
}

// For a picked-up cable from A to B with the drag started at B, the anchor is A. It is empty
// exactly when no drag has a start port, so callers that checked dragFrom may dereference it.
std::optional<std::string> CableOverlayModel::dragAnchor() const {
    if (!state_.dragFrom) return std::nullopt;
    if (const auto& cable = state_.rewiringCable) return cable->from == *state_.dragFrom ? cable->to : cable->from;
    return state_.dragFrom;
}

std::optional<CableStroke> CableOverlayModel::dragPreview() const {
    if (!state_.dragFrom || !state_.dragTo) return std::nullopt;
    const auto anchor = portPoints_.find(*dragAnchor());
    if (anchor == portPoints_.end()) return std::nullopt;
    const CableGeometry geometry(inputs_.cables, inputs_.flowDirection, inputs_.gridGap, inputs_.fedPairs);
    CableStroke stroke;
    stroke.base = CableGeometry::roundedManhattanPath(geometry.routedPolyline(anchor->second, *state_.dragTo));
    stroke.active = true;
    stroke.activeL = stroke.activeR = true;
    return stroke;
}

std::vector<CableLightItem> CableOverlayModel::lightItems() {
    const auto& lines = routeCache().lines;
    const auto geometry = this->geometry();
    std::vector<CableLightItem> items;
    for (const auto& cable : drawingOrder()) {
        const auto line = lines.find(cable.id());
        if (line == lines.end()) continue;
        const std::string id = cable.id();
        CableLightItem item;
        item.polyline = line->second;
        if (!cable.split) {
            item.cores.push_back(CableGeometry::roundedManhattanPath(item.polyline));
        } else {
            // A split cable with neither strand active yields an item with no cores; the item is
            // still added.
            if (cable.activeL)
                item.cores.push_back(CableGeometry::roundedManhattanPath(geometry.offsetLine(item.polyline, +CableStroke::strandOffset)));
            if (cable.activeR)
                item.cores.push_back(CableGeometry::roundedManhattanPath(geometry.offsetLine(item.polyline, -CableStroke::strandOffset)));
        }
        item.levelKey = cable.from;
        item.active = cable.active;
        item.hot = state_.hovered == id;
        item.dimmed = isDimmed(id);
        items.push_back(std::move(item));
    }
    return items;
}

// Lists the junctions first, then the plugs in drawing order, then the two plugs of a running
// drag, so the drag's marks come last.
std::vector<CableMarkItem> CableOverlayModel::marks() {
    std::vector<CableMarkItem> items;
    for (const auto& junction : routeCache().junctions) items.push_back({junction, 1});
    const auto geometry = this->geometry();
    for (const auto& cable : drawingOrder()) {
        const auto ends = geometry.endpoints(cable, portPoints_, inputs_.zones);
        if (!ends) continue;
        const double opacity = isDimmed(cable.id()) ? dimmedOpacity : 1;
        // Each mark is unpacked and wrapped again, since an item holds its own variant that also
        // covers junctions.
        for (const auto& mark : geometry.cablePlugs(cable, ends->first, ends->second, inputs_.zones))
            std::visit([&](const auto& placement) { items.push_back({placement, opacity}); }, mark);
    }
    if (state_.dragFrom && state_.dragTo) {
        const auto anchorID = *dragAnchor();
        if (const auto anchor = portPoints_.find(anchorID); anchor != portPoints_.end()) {
            const auto edge = geometry.connectorEdge(anchorID);
            const std::optional<CableColor> led =
                state_.rewiringCable ? std::optional(CableColor::alert) : std::nullopt;
            // The anchored end is nudged along its edge and shows the alert colour while rewiring.
            // The loose end below sits exactly on the drag point and takes its edge from the port
            // where the drag began.
            items.push_back({PlugMarkPlacement{edge, led, CableGeometry::nudged(anchor->second, edge)}, 1});
            items.push_back({PlugMarkPlacement{geometry.connectorEdge(*state_.dragFrom), std::nullopt, *state_.dragTo}, 1});
        }
    }
    return items;
}

std::vector<CableGripItem> CableOverlayModel::grips() const {
    const CableGeometry geometry(inputs_.cables, inputs_.flowDirection, inputs_.gridGap, inputs_.fedPairs);
    std::vector<CableGripItem> items;
    items.reserve(portPoints_.size());
    for (const auto& [id, point] : portPoints_) items.push_back({id, point, geometry.portGrip(id)});
    return items;
}

}  // namespace fw
