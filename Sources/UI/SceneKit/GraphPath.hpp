// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <vector>

#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

/// A path of straight lines and quadratic curves, the toolkit-free twin of a painter path: the cable
/// rules build it, the painter converts it, and the hit tests measure along it.
class GraphPath {
public:
    enum class Kind { move, line, quad };
    struct Element {
        Kind kind;
        GraphPoint to;
        /// The control point of a quadratic curve.
        GraphPoint control{};

        friend bool operator==(const Element&, const Element&) = default;
    };

    void moveTo(GraphPoint p) { elements_.push_back({Kind::move, p}); }
    void lineTo(GraphPoint p) { elements_.push_back({Kind::line, p}); }
    void quadTo(GraphPoint control, GraphPoint to) { elements_.push_back({Kind::quad, to, control}); }

    const std::vector<Element>& elements() const noexcept { return elements_; }
    bool isEmpty() const noexcept { return elements_.empty(); }

    /// Each subpath as a polyline; curves are cut into short straight pieces.
    std::vector<std::vector<GraphPoint>> flattened() const;
    /// The box of the drawn curve (not of the control points); nothing for an empty path.
    std::optional<GraphRect> bounds() const;

    friend bool operator==(const GraphPath&, const GraphPath&) = default;

private:
    std::vector<Element> elements_;
};

}  // namespace fw
