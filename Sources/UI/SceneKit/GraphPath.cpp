// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/GraphPath.hpp"

#include <algorithm>

namespace fw {
namespace {

// The cable corners have radii of at most 18 points: 12 pieces keep every piece within a few
// hundredths of a point of the curve.
constexpr int curvePieces = 12;

// Bernstein weights u², 2ut and t² sum to 1, so the point stays within the triangle of the three
// arguments. At t = 0.5 they are 0.25, 0.5 and 0.25.
GraphPoint quadPoint(GraphPoint from, GraphPoint control, GraphPoint to, double t) {
    const double u = 1 - t;
    return from * (u * u) + control * (2 * u * t) + to * (t * t);
}

}  // namespace

std::vector<std::vector<GraphPoint>> GraphPath::flattened() const {
    std::vector<std::vector<GraphPoint>> subpaths;
    GraphPoint current{};
    for (const auto& element : elements_) {
        switch (element.kind) {
            case Kind::move:
                subpaths.push_back({element.to});
                break;
            case Kind::line:
                // A path that begins without a move starts its first polyline at the origin, the
                // initial value of `current`.
                if (subpaths.empty()) subpaths.push_back({current});
                subpaths.back().push_back(element.to);
                break;
            case Kind::quad:
                if (subpaths.empty()) subpaths.push_back({current});
                // Starts at 1 because the curve's start is already the polyline's last point. At i
                // = 12, t is exactly 1 and the curve's end is met without rounding.
                for (int i = 1; i <= curvePieces; ++i)
                    subpaths.back().push_back(
                        quadPoint(current, element.control, element.to, static_cast<double>(i) / curvePieces));
                break;
        }
        // Must follow the switch: a quad still reads `current` as its start.
        current = element.to;
    }
    return subpaths;
}

std::optional<GraphRect> GraphPath::bounds() const {
    std::optional<GraphRect> box;
    for (const auto& subpath : flattened())
        for (const auto& p : subpath) {
            if (!box) {
                // The first point seeds a box of zero size, so a path of one move still has
                // bounds.
                box = GraphRect{p.x, p.y, 0, 0};
                continue;
            }
            const double minX = std::min(box->minX(), p.x), minY = std::min(box->minY(), p.y);
            const double maxX = std::max(box->maxX(), p.x), maxY = std::max(box->maxY(), p.y);
            box = GraphRect{minX, minY, maxX - minX, maxY - minY};
        }
    return box;
}

}  // namespace fw
