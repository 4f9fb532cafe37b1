// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <vector>

#include "UI/Graph/Cables/CableRouter.hpp"
#include "UI/SceneKit/CardConnectorEdge.hpp"
#include "UI/SceneKit/GraphGeometry.hpp"

/// The outlines and fixed sizes of the cable layer's small marks: plugs, fork and merge marks, lane
/// jacks. Each shape is one closed polygon inside the rectangle it is given.
namespace fw::CableShapes {

/// A T: a bar across the full width at the vertical centre and a stem down to the bottom edge, both
/// 0.43 × the shorter side wide.
std::vector<GraphPoint> tee(const GraphRect& r);
/// A cross whose four arms, 0.43 × the shorter side wide, reach the four edges.
std::vector<GraphPoint> plus(const GraphRect& r);
/// A plug: a body inset 2 on each side and a full-width collar 5 deep on the side towards the card.
std::vector<GraphPoint> plug(const GraphRect& r, CardConnectorEdge edge);

inline constexpr double junctionSize = 28;
/// 0.43 × 28: the arm width of a junction mark.
inline constexpr double junctionArm = 12.04;
inline constexpr double junctionDot = 4.5;
inline constexpr double plugLed = 4;
inline constexpr double jackHole = 19;
inline constexpr double jackRingWidth = 1.8;
inline constexpr double plugHead = 13;

/// 26 × 16 on the top or bottom edge, 16 × 26 on the sides.
GraphSize plugMarkSize(CardConnectorEdge edge);
/// The LED's centre within a plug mark of that edge, near the middle of the body.
GraphPoint plugLedCentre(CardConnectorEdge edge);

/// The card edge a tee's odd arm points to.
CardConnectorEdge branchEdge(CableDir dir);
/// The clockwise rotation (degrees) that turns a tee built pointing down towards `branch`.
double teeRotation(CardConnectorEdge branch);
/// The junction dot's opacity: 0.5 at rest, up to 1 with the pulse.
double junctionDotOpacity(double pulse);

}  // namespace fw::CableShapes
