// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <span>
#include <vector>

#include "UI/Graph/GraphFlowDirection.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

/// One stage of the graph as a strip of equal slots: with `down` the slots run left to right, with
/// `right` top to bottom. Each card sits at its slot at its own size, never stretched or centred.
struct GraphGridLayout {
    GraphFlowDirection flowDirection = GraphFlowDirection::down;
    /// Free space between neighbouring slots.
    double gridGap = 36;

    struct Card {
        /// The card's own size.
        GraphSize size;
        /// 0, 1, 2, … (fractions allowed).
        double slot = 0;
    };

    /// From one slot to the next: the card's extent along the slots (360 or 260 across, 220 or 104
    /// down) plus the gap.
    double pitch(GraphCardDensity density) const;
    /// The top-left corner of a card in slot `slot` of a stage whose top-left corner is `origin`.
    GraphPoint place(GraphPoint origin, double slot, GraphCardDensity density) const;
    /// The stage's size: up to the far edge of its farthest card along the slots, the largest card
    /// across; never smaller than a given proposal; 0 × 0 without cards.
    GraphSize measure(std::span<const Card> cards, GraphCardDensity density, GraphSize proposal = {}) const;
};

}  // namespace fw
