// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <vector>

#include "UI/SceneKit/GraphGeometry.hpp"
#include "UI/SceneKit/GraphPath.hpp"

namespace fw {

/// Points spaced along a path by length, for hit tests: `at(f)` is the point at fraction f of the
/// whole length (all subpaths one after the other).
class GraphPathMeasure {
public:
    explicit GraphPathMeasure(const GraphPath& path);

    double length() const noexcept { return total_; }
    bool isEmpty() const noexcept { return points_.empty(); }
    std::optional<GraphRect> bounds() const noexcept { return bounds_; }
    /// Nothing for an empty path.
    std::optional<GraphPoint> at(double fraction) const;

private:
    std::vector<GraphPoint> points_;
    /// Length from the start to each point; a jump between subpaths adds nothing.
    std::vector<double> lengths_;
    double total_ = 0;
    std::optional<GraphRect> bounds_;
};

}  // namespace fw
