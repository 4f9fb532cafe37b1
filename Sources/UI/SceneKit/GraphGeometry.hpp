// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <cmath>

namespace fw {

/// A point of the graph's scene, in points; y grows downwards. Plain values, so the graph's layout and
/// cable rules run and are tested without the toolkit.
struct GraphPoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const GraphPoint&, const GraphPoint&) = default;
    friend GraphPoint operator+(GraphPoint a, GraphPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend GraphPoint operator-(GraphPoint a, GraphPoint b) { return {a.x - b.x, a.y - b.y}; }
    friend GraphPoint operator*(GraphPoint a, double s) { return {a.x * s, a.y * s}; }
};

// Coordinates are far from overflow, so the plain square root does; hypot costs several times more.
inline double distance(GraphPoint a, GraphPoint b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

inline bool isFinite(GraphPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

struct GraphSize {
    double width = 0;
    double height = 0;

    friend bool operator==(const GraphSize&, const GraphSize&) = default;
};

/// A rectangle with its origin at the top-left corner and a size that is never negative in use.
struct GraphRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return x; }
    double minY() const { return y; }
    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    GraphPoint center() const { return {midX(), midY()}; }

    /// Inclusive of the top and left edges, exclusive of the bottom and right ones.
    bool contains(GraphPoint p) const { return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY(); }
    GraphRect insetBy(double dx, double dy) const { return {x + dx, y + dy, width - 2 * dx, height - 2 * dy}; }
    bool intersects(const GraphRect& other) const {
        return minX() <= other.maxX() && other.minX() <= maxX() && minY() <= other.maxY() && other.minY() <= maxY();
    }

    friend bool operator==(const GraphRect&, const GraphRect&) = default;
};

}  // namespace fw
