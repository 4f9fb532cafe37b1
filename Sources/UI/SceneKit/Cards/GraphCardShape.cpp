// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/GraphCardShape.hpp"

#include <algorithm>

namespace fw::GraphCardShape {

// Traces the outline clockwise from the left end of the top edge, as one run of lines and corner
// curves. The radius is limited to half the shorter side, so two corners cannot overlap: 360 × 220
// allows up to 110 and keeps 14, while a rect 20 high gets 10. An edge in the set gets four extra
// points about its middle, and the last curve ends on the starting point.
GraphPath path(const GraphRect& rect, CardConnectorEdges edges, double radius) {
    const double r = std::min(std::min(rect.width, rect.height) * 0.5, radius);
    const double minX = rect.minX(), minY = rect.minY(), maxX = rect.maxX(), maxY = rect.maxY();
    const double midX = rect.midX(), midY = rect.midY();
    const double w = notchHalfWidth, f = notchFloorHalfWidth, d = notchDepth;

    GraphPath outline;
    outline.moveTo({minX + r, minY});
    // With a rect 360 wide at the origin, midX is 180: the notch leaves the edge at 165, runs
    // along its floor from 167 to 193 at y 5 and returns at 195.
    if (edges.contains(CardConnectorEdge::top)) {
        outline.lineTo({midX - w, minY});
        outline.lineTo({midX - f, minY + d});
        outline.lineTo({midX + f, minY + d});
        outline.lineTo({midX + w, minY});
    }
    outline.lineTo({maxX - r, minY});
    outline.quadTo({maxX, minY}, {maxX, minY + r});
    if (edges.contains(CardConnectorEdge::trailing)) {
        outline.lineTo({maxX, midY - w});
        outline.lineTo({maxX - d, midY - f});
        outline.lineTo({maxX - d, midY + f});
        outline.lineTo({maxX, midY + w});
    }
    outline.lineTo({maxX, maxY - r});
    outline.quadTo({maxX, maxY}, {maxX - r, maxY});
    // The bottom and leading notches run from plus to minus, because the outline goes backwards
    // along those edges; the other order would make it cross itself.
    if (edges.contains(CardConnectorEdge::bottom)) {
        outline.lineTo({midX + w, maxY});
        outline.lineTo({midX + f, maxY - d});
        outline.lineTo({midX - f, maxY - d});
        outline.lineTo({midX - w, maxY});
    }
    outline.lineTo({minX + r, maxY});
    outline.quadTo({minX, maxY}, {minX, maxY - r});
    if (edges.contains(CardConnectorEdge::leading)) {
        outline.lineTo({minX, midY + w});
        outline.lineTo({minX + d, midY + f});
        outline.lineTo({minX + d, midY - f});
        outline.lineTo({minX, midY - w});
    }
    outline.lineTo({minX, minY + r});
    outline.quadTo({minX, minY}, {minX + r, minY});
    return outline;
}

}  // namespace fw::GraphCardShape
