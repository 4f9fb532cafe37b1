// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "UI/Graph/Cables/CableRouter.hpp"
#include "UI/Graph/GraphFlowDirection.hpp"
#include "UI/PatchView/Cable.hpp"
#include "UI/SceneKit/CardConnectorEdge.hpp"
#include "UI/SceneKit/Cards/PortPrefs.hpp"
#include "UI/SceneKit/GraphPath.hpp"

namespace fw {

/// Colours the cable rules name; the painter maps them to the palette.
enum class CableColor { accent, run, alert, offCore };

/// The piece of the upper cable redrawn over the lower one where two cables cross (indices into the
/// cable list the bridges were computed for).
struct CableBridge {
    int lower = 0;
    int upper = 0;
    GraphPoint from;
    GraphPoint to;

    friend bool operator==(const CableBridge&, const CableBridge&) = default;
};

/// A fork or merge mark; `id` is the point at half-point resolution ("<2x>|<2y>").
struct CableJunctionMark {
    std::string id;
    GraphPoint point;
    CableJunctionKind kind;
};

/// A plug at a card edge, its collar towards the card, with a small LED when a colour is given.
struct PlugMarkPlacement {
    CardConnectorEdge edge;
    std::optional<CableColor> ledColor;
    GraphPoint centre;

    friend bool operator==(const PlugMarkPlacement&, const PlugMarkPlacement&) = default;
};

/// A lane jack with a plug in it, its ring coloured.
struct LanePlugMarkPlacement {
    CableColor ringColor;
    GraphPoint centre;

    friend bool operator==(const LanePlugMarkPlacement&, const LanePlugMarkPlacement&) = default;
};

using CableEndMark = std::variant<PlugMarkPlacement, LanePlugMarkPlacement>;

/// The pointer-sensitive area of a port, in a 64 × 64 frame centred on the port's point.
struct CablePortGrip {
    bool circle = false;
    GraphRect rect;

    friend bool operator==(const CablePortGrip&, const CablePortGrip&) = default;
};

/// The geometry of the cable layer: from the cables, the port points and the card zones it builds the
/// router's input and derives, from the routed lines, everything the layer draws or hit-tests. It
/// reads the layer's cables, flow direction, grid gap and fed lanes; it keeps no state.
class CableGeometry {
public:
    /// Marks sit this far inside a cable's end, on the card's edge.
    static constexpr double plugInset = 13;

    CableGeometry(std::span<const Cable> cables, GraphFlowDirection flow, double gridGap,
                  const std::set<int>& fedPairs)
        : cables_(cables), vertical_(flow == GraphFlowDirection::down), gridGap_(gridGap), fedPairs_(fedPairs) {}

    bool vertical() const noexcept { return vertical_; }

    CardConnectorEdge connectorEdge(std::string_view port) const;
    /// The two ends of a cable; nothing unless both ports have points. A cable out of a lane feeds its
    /// output from behind: it ends past the side of the output card opposite its input.
    std::optional<std::pair<GraphPoint, GraphPoint>> endpoints(const Cable& cable, const PortPoints& points,
                                                               const CardZones& zones) const;
    /// The routed line of every cable whose two ports have points; lane feet are no obstacles, and a
    /// cable into a lane goes round the chain cards across its way.
    CableLines routedLines(const PortPoints& points, const CardZones& zones) const;
    /// The line of a cable being dragged: the router's gutter line, without lanes or side steps.
    Polyline routedPolyline(GraphPoint a, GraphPoint b) const;
    /// The line at distance `d` beside `points` (left and right strands of a split cable).
    Polyline offsetLine(std::span<const GraphPoint> points, double d) const;
    /// Fork and merge marks of the layer's cables.
    std::vector<CableJunctionMark> junctionMarks(const CableLines& lines) const;
    /// Where a cable into a lane passes through a card standing in the lane's column (vertical flow); a
    /// chain on its way down is gone round, not passed through.
    std::vector<GraphPoint> passThroughExits(const Cable& cable, GraphPoint p1, GraphPoint p2,
                                             const CardZones& zones) const;
    /// The marks one cable shows at its ends (and where it leaves cards it passes through).
    std::vector<CableEndMark> cablePlugs(const Cable& cable, GraphPoint p1, GraphPoint p2,
                                         const CardZones& zones) const;
    /// The mark at the end of a cable that does not come from a lane.
    CableEndMark monitorFreePlugs(const Cable& cable, GraphPoint p2) const;
    CablePortGrip portGrip(std::string_view port) const;

    /// A path through `points` whose corners are rounded with radii up to 18.
    static GraphPath roundedManhattanPath(std::span<const GraphPoint> points);
    /// The crossings of the given cables (in drawing order) as bridges of the upper cable.
    static std::vector<CableBridge> bridges(std::span<const Cable> cables, const CableLines& lines);
    /// The point at distance `s` along `points`, whose cumulative lengths are `lengths`; beyond the end
    /// the last point, before the start the first segment extended.
    static GraphPoint pointOnPolyline(std::span<const GraphPoint> points, std::span<const double> lengths, double s);
    /// `point` moved `by` towards the inside of a card at `edge`.
    static GraphPoint nudged(GraphPoint point, CardConnectorEdge edge, double by = plugInset);
    /// "<2x>|<2y>", both rounded half away from zero.
    static std::string halfPointKey(GraphPoint point);

private:
    CableColor laneRing(std::optional<int> lane, std::string_view laneInput) const;

    std::span<const Cable> cables_;
    bool vertical_;
    double gridGap_;
    const std::set<int>& fedPairs_;
};

}  // namespace fw
