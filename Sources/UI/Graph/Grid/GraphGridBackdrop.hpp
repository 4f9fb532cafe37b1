// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <vector>

#include "UI/SceneKit/GraphGeometry.hpp"

/// The faint square line grid behind the cards.
namespace fw::GraphGridBackdrop {

struct Line {
    GraphPoint from;
    GraphPoint to;
    /// White at this opacity, 0.5 points wide.
    double opacity;
    friend bool operator==(const Line&, const Line&) = default;
};

/// Vertical lines at every `spacing` from 0 to ⌈width ÷ spacing⌉ × spacing, then horizontal ones the
/// same way (the last of each may lie outside the frame); every fourth line a little stronger. Nothing
/// for a spacing of 0 or less.
std::vector<Line> lines(GraphSize frame, double spacing);

}  // namespace fw::GraphGridBackdrop
