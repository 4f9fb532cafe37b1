// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

using Polyline = std::vector<GraphPoint>;
/// Routed polylines by cable id.
using CableLines = std::unordered_map<std::string, Polyline>;

/// One cable to route: its id (the key of the result), its port ids and their anchors.
struct CableRouteInput {
    std::string id;
    std::string from;
    std::string to;
    GraphPoint p1;
    GraphPoint p2;
    /// Never takes a side step (cables from or to a lane).
    bool keepOnAxis = false;
    /// Cards, with the reach of their ports, that the cable must go around rather than run behind where
    /// they stand across its first run (a cable into a lane past a chain it does not feed).
    std::vector<GraphRect> around = {};
};

/// The direction of one polyline step on screen.
enum class CableDir { up, down, left, right };

/// A tee (its odd arm leaves the through line in `teeBranch`) or a plus (arms in several directions).
struct CableJunctionKind {
    std::optional<CableDir> teeBranch;

    static CableJunctionKind tee(CableDir branch) { return {branch}; }
    static CableJunctionKind plus() { return {}; }
    bool isPlus() const { return !teeBranch; }

    friend bool operator==(const CableJunctionKind&, const CableJunctionKind&) = default;
};

struct CableJunction {
    GraphPoint point;
    CableJunctionKind kind;
};

struct CableStep {
    CableDir dir;
    double length;
};

struct CableDivergence {
    GraphPoint point;
    CableDir leg;
};

/// Where a segment of line `upper` crosses one of line `lower` (indices into the given list);
/// `horizontal` when the upper line's segment is exactly horizontal.
struct CableCrossing {
    GraphPoint point;
    int lower = 0;
    int upper = 0;
    bool horizontal = false;
};

/// One line as the junction search sees it.
struct CableJunctionLine {
    std::string from;
    std::string to;
    Polyline points;
};

/// Turns cables between card ports into orthogonal polylines. The cards stand in rows (vertical flow)
/// or columns (horizontal flow) with a gutter between them; a cable leaves its source along the flow
/// axis, runs sideways in a lane of the gutter in front of its target's row and drops into the target.
/// Cables into different targets get different lanes; one that would run into a card steps aside
/// first, and one told to go around a card leaves its axis in the gutters before and after it and
/// passes beside it. Pure functions of their arguments.
namespace CableRouter {

/// One polyline per input, keyed by its id (a later input wins on a shared id). An input with a
/// non-finite anchor gets an empty polyline: there is nothing sensible to draw.
CableLines routes(std::span<const CableRouteInput> inputs, bool vertical, double gutter,
                  std::span<const GraphRect> cards);

/// The steps between consecutive points at least 0.5 apart.
std::vector<CableStep> steps(std::span<const GraphPoint> points);

/// Where two polylines that start at one place part, with the direction of the odd arm; nothing when
/// they part at once or one ends while they still coincide.
std::optional<CableDivergence> divergence(std::span<const GraphPoint> a, std::span<const GraphPoint> b);

/// The forks of cables that leave one port and the merges of cables that enter one, at half-point
/// resolution; in the order they were found.
std::vector<CableJunction> junctions(std::span<const CableJunctionLine> lines);

/// Every crossing of a horizontal and a non-horizontal segment of two different lines, ends and the
/// last point before them excluded.
std::vector<CableCrossing> crossings(std::span<const Polyline> lines);

}  // namespace CableRouter
}  // namespace fw
