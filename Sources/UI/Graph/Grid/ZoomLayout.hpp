// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>

#include "UI/SceneKit/GraphGeometry.hpp"

/// How the zoomed graph takes up its zoomed size in the scroll area around it: the graph is laid out
/// at 1 / scale of the space offered and drawn scaled by `scale` about its top-left corner, so it
/// measures its own size × scale. A scale below 0.1 counts as 0.1.
namespace fw::ZoomLayout {

/// One dimension of a proposal: none means "not given".
struct Proposal {
    std::optional<double> width;
    std::optional<double> height;
    friend bool operator==(const Proposal&, const Proposal&) = default;
};

double effectiveScale(double scale);
/// What the graph is offered: each given, finite dimension ÷ scale; not given and infinite ones as they
/// are.
Proposal childProposal(Proposal proposal, double scale);
/// The layout's size for a graph of `childSize`: × scale.
GraphSize size(GraphSize childSize, double scale);

}  // namespace fw::ZoomLayout
