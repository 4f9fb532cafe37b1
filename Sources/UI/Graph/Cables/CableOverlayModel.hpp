// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "UI/Graph/Cables/CableGeometry.hpp"
#include "UI/Graph/Cables/CableLights.hpp"
#include "UI/Graph/Cables/CableStroke.hpp"
#include "UI/Graph/Cables/OverviewBus.hpp"
#include "UI/Graph/GraphFlowDirection.hpp"
#include "UI/Graph/GraphPathMeasure.hpp"
#include "UI/PatchView/Cable.hpp"
#include "UI/SceneKit/Cards/PortPrefs.hpp"
#include "UI/SceneKit/GraphPath.hpp"

namespace fw {

/// What the graph pane hands the cable layer.
struct CableOverlayInputs {
    /// All cables of the patch in the pane's order: the drawing order (apart from the hovered cable)
    /// and the search order of the hit tests.
    std::vector<Cable> cables;
    /// The port points the cards publish, in the layer's coordinates.
    PortPoints anchors;
    /// The card zones the cards publish.
    CardZones zones;
    /// One bus per target instead of one cable per route.
    bool overview = false;
    /// Names of target ports, for the overview's badges.
    std::map<std::string, std::string, std::less<>> portLabels;
    /// Absent: no focus. Present: the cables in focus; all others are dimmed.
    std::optional<std::set<std::string>> focusedCableIDs;
    GraphFlowDirection flowDirection = GraphFlowDirection::down;
    /// The card grid's slot gap; carried for the host, read by no layer.
    double slotGap = 0;
    /// The gutter between card rows (or columns) in which cables run.
    double gridGap = 32;
    /// Lanes of the patch's own device that are fed and not muted.
    std::set<int> fedPairs;

    friend bool operator==(const CableOverlayInputs&, const CableOverlayInputs&) = default;
};

/// The pointer state of the layer; only the gestures change it.
struct CableOverlayState {
    /// The cable under the pointer.
    std::optional<std::string> hovered;
    /// The port whose grip is under the pointer.
    std::optional<std::string> hoveredPort;
    /// The port a running drag started from.
    std::optional<std::string> dragFrom;
    /// The loose end of the drag: the pointer, or the snap point on a cable.
    std::optional<GraphPoint> dragTo;
    /// The cable picked up at the start of the drag; it is not drawn until the drag ends.
    std::optional<Cable> rewiringCable;
    /// The point on a cable the drag snaps to.
    std::optional<GraphPoint> snapPoint;

    friend bool operator==(const CableOverlayState&, const CableOverlayState&) = default;
};

/// The inputs of the routed geometry, compared field by field, exactly.
struct CableRouteKey {
    PortPoints points;
    CardZones zones;
    /// Per cable "<id>|true" or "<id>|false" by its cuttable flag, in input order.
    std::vector<std::string> cables;
    std::optional<std::string> hovered;
    bool vertical = true;
    double gridGap = 0;
    GraphSize size;

    friend bool operator==(const CableRouteKey&, const CableRouteKey&) = default;
};

/// The routed geometry, recomputed only for what a change of the key touches: the lines and junctions
/// when ports, zones, the cables' ends, the flow or the gutter change; the bridges also when the
/// drawing order changes; the painter's cable area (size and zones) and cut band (lines and cuttable
/// flags) follow their revisions.
struct CableRouteCache {
    std::optional<CableRouteKey> key;
    CableLines lines;
    /// The rounded route of every line, and its measure for the hit tests.
    std::unordered_map<std::string, GraphPath> routes;
    std::unordered_map<std::string, GraphPathMeasure> measures;
    std::vector<CableBridge> bridges;
    std::vector<CableJunctionMark> junctions;
    std::uint64_t linesRevision = 0;
    std::uint64_t areaRevision = 0;
    std::uint64_t cutBandRevision = 0;
    /// How often the router ran.
    std::uint64_t routerRuns = 0;
};

/// One cable's stroke in the layer, keyed by the cable id.
struct CableStrokeItem {
    std::string id;
    CableStroke stroke;
    double opacity = 1;
};

/// A mark of the marks layer with its opacity.
struct CableMarkItem {
    std::variant<PlugMarkPlacement, LanePlugMarkPlacement, CableJunctionMark> mark;
    double opacity = 1;
};

struct CableGripItem {
    std::string port;
    GraphPoint point;
    CablePortGrip grip;
};

/// The cable layer of the flow graph without its toolkit: from the inputs and its pointer state it
/// derives the port points, routes the cables (cached by the route key) and describes every layer the
/// painter draws. It holds no patch data and edits nothing. Thread: main queue.
class CableOverlayModel {
public:
    /// A dimmed cable's stroke and plugs.
    static constexpr double dimmedOpacity = 0.09;
    static constexpr double snapRingDiameter = 24;

    void setInputs(CableOverlayInputs inputs);
    const CableOverlayInputs& inputs() const noexcept { return inputs_; }
    void setSize(GraphSize size) { size_ = size; }
    GraphSize size() const noexcept { return size_; }
    bool vertical() const noexcept { return inputs_.flowDirection == GraphFlowDirection::down; }

    CableOverlayState& state() noexcept { return state_; }
    const CableOverlayState& state() const noexcept { return state_; }

    /// One point per port: a port with a zone of its own id sits just outside that card (33 points for
    /// a lane, 16 for other ports); plus an "out<i>.monitor" pseudo-port past each output card.
    const PortPoints& portPoints() const noexcept { return portPoints_; }
    static PortPoints derivePortPoints(const PortPoints& anchors, const CardZones& zones, bool vertical);

    /// The cables the layer draws: all of them but the one a drag picked up.
    const std::vector<Cable>& layerCables();
    /// The layer's cables with the hovered one moved to the end.
    std::vector<Cable> drawingOrder();
    /// The cables in drawing order that have a routed line.
    std::vector<Cable> drawnCables();

    /// The routed geometry for the current key, recomputed where the key changed.
    const CableRouteCache& routeCache();
    /// Over the layer's cables; valid until the inputs or the pointer state change.
    CableGeometry geometry();
    /// The anchor of the running drag: the end of a picked-up cable that stays, else the drag's port.
    std::optional<std::string> dragAnchor() const;

    // The layers, back to front.
    std::vector<OverviewBus> overviewBuses();
    std::vector<CableStrokeItem> strokes();
    /// The stroke of the cable being dragged, from its anchor to the loose end.
    std::optional<CableStroke> dragPreview() const;
    std::vector<CableLightItem> lightItems();
    std::vector<CableMarkItem> marks();
    /// One grip per port point, in ascending id order (a later grip lies above an earlier one).
    std::vector<CableGripItem> grips() const;

    CableStroke cableView(const Cable& cable, const Polyline& line) const;
    bool isDimmed(const std::string& cableID) const;

private:
    CableRouteKey routeKey();

    CableOverlayInputs inputs_;
    CableOverlayState state_;
    GraphSize size_;
    PortPoints portPoints_;
    std::vector<Cable> layerCables_;
    /// The picked-up cable `layerCables_` was made without.
    std::optional<Cable> layerCablesRewiring_;
    bool layerCablesValid_ = false;
    CableRouteCache cache_;
};

}  // namespace fw
