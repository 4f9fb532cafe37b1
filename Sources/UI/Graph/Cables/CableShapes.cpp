// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableShapes.hpp"

#include <algorithm>

namespace fw::CableShapes {

// Computes corner lists and small measures for cable marks from plain arguments, without keeping
// any state. The outlines run clockwise with y growing downwards and don't repeat their first
// corner, so whoever draws them has to close the polygon. A junction's odd arm goes through two
// steps: `branchEdge` turns its screen direction into a card edge, and `teeRotation` turns that
// edge into the angle for the one tee built here. Plug marks get their size from `plugMarkSize`,
// which also scales the LED position.
std::vector<GraphPoint> tee(const GraphRect& r) {
    const double h = 0.43 * std::min(r.width, r.height) / 2;
    const double cx = r.midX(), cy = r.midY();
    return {{r.minX(), cy - h}, {r.maxX(), cy - h}, {r.maxX(), cy + h}, {cx + h, cy + h},
            {cx + h, r.maxY()}, {cx - h, r.maxY()}, {cx - h, cy + h}, {r.minX(), cy + h}};
}

std::vector<GraphPoint> plus(const GraphRect& r) {
    // `h` is half the arm width, so the arm edges lie at the centre ± `h`. In a 28 × 28 rectangle
    // it is 6.02, which puts them at 7.98 and 20.02.
    const double h = 0.43 * std::min(r.width, r.height) / 2;
    const double cx = r.midX(), cy = r.midY();
    return {{cx - h, r.minY()}, {cx + h, r.minY()}, {cx + h, cy - h}, {r.maxX(), cy - h},
            {r.maxX(), cy + h}, {cx + h, cy + h},   {cx + h, r.maxY()}, {cx - h, r.maxY()},
            {cx - h, cy + h},   {r.minX(), cy + h}, {r.minX(), cy - h}, {cx - h, cy - h}};
}

std::vector<GraphPoint> plug(const GraphRect& r, CardConnectorEdge edge) {
    // `c` is the collar's depth and `i` the body's inset. For a top plug of 26 × 16 at the origin,
    // the body spans x 2 to 24 and y 0 to 11, and the collar fills y 11 to 16 at full width.
    constexpr double c = 5, i = 2;
    const double x0 = r.minX(), x1 = r.maxX(), y0 = r.minY(), y1 = r.maxY();
    switch (edge) {
        case CardConnectorEdge::top:
            return {{x0 + i, y0}, {x1 - i, y0}, {x1 - i, y1 - c}, {x1, y1 - c},
                    {x1, y1},     {x0, y1},     {x0, y1 - c},     {x0 + i, y1 - c}};
        case CardConnectorEdge::bottom:
            return {{x0, y0}, {x1, y0}, {x1, y0 + c}, {x1 - i, y0 + c}, {x1 - i, y1}, {x0 + i, y1}, {x0 + i, y0 + c}, {x0, y0 + c}};
        case CardConnectorEdge::leading:
            return {{x0, y0 + i}, {x1 - c, y0 + i}, {x1 - c, y0}, {x1, y0}, {x1, y1}, {x1 - c, y1}, {x1 - c, y1 - i}, {x0, y1 - i}};
        case CardConnectorEdge::trailing:
            return {{x0, y0}, {x0 + c, y0}, {x0 + c, y0 + i}, {x1, y0 + i}, {x1, y1 - i}, {x0 + c, y1 - i}, {x0 + c, y1}, {x0, y1}};
    }
    return {};
}

GraphSize plugMarkSize(CardConnectorEdge edge) {
    const bool across = edge == CardConnectorEdge::top || edge == CardConnectorEdge::bottom;
    return across ? GraphSize{26, 16} : GraphSize{16, 26};
}

GraphPoint plugLedCentre(CardConnectorEdge edge) {
    const GraphSize size = plugMarkSize(edge);
    // The fractions follow the body that `plug` leaves beside its collar. A top mark is 16 high,
    // so 0.34 gives y 5.44, close to the middle of a body reaching from 0 to 11. The result is
    // relative to the mark's own corner, not to the scene.
    double fx = 0.5, fy = 0.5;
    switch (edge) {
        case CardConnectorEdge::top: fy = 0.34; break;
        case CardConnectorEdge::bottom: fy = 0.66; break;
        case CardConnectorEdge::leading: fx = 0.34; break;
        case CardConnectorEdge::trailing: fx = 0.66; break;
    }
    return {fx * size.width, fy * size.height};
}

CardConnectorEdge branchEdge(CableDir dir) {
    switch (dir) {
        case CableDir::up: return CardConnectorEdge::top;
        case CableDir::down: return CardConnectorEdge::bottom;
        case CableDir::left: return CardConnectorEdge::leading;
        case CableDir::right: return CardConnectorEdge::trailing;
    }
    return CardConnectorEdge::bottom;
}

// The angles assume y grows downwards: a stem pointing down and turned 90° clockwise points left,
// hence 90 for the leading edge. They must stay in step with `tee`, whose unrotated stem ends at
// the bottom.
double teeRotation(CardConnectorEdge branch) {
    switch (branch) {
        case CardConnectorEdge::top: return 180;
        case CardConnectorEdge::bottom: return 0;
        case CardConnectorEdge::leading: return 90;
        case CardConnectorEdge::trailing: return -90;
    }
    return 0;
}

// Only the upper end is capped: a pulse of 0.4 gives 0.7, and anything from 1 upwards gives 1.
double junctionDotOpacity(double pulse) { return 0.5 + 0.5 * std::min(pulse, 1.0); }

}  // namespace fw::CableShapes
