// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <vector>

#include "UI/SceneKit/GraphGeometry.hpp"

/// Where the flow graph puts what is not a card in a grid cell, as plain arithmetic on the cell's origin
/// and the card size: tested without a screen.
namespace fw::GraphFlowLayout {

/// A source link group: its card (81 points across the slots), its members 10 apart, 9 around them;
/// the port strip over the card and the first 18 points of the first member; an output group's card.
inline constexpr double groupCard = 81, memberSpacing = 10, groupPadding = 9, groupStrip = 99;
inline constexpr double outputGroupLength = 330;
/// The corner radius of a source group's container.
inline constexpr double groupCorner = 16;

/// A source group placed at a cell's origin: the container around it, its card, its members' cards
/// and its port strip. A folded group shows its card alone, without padding, its strip the card's.
struct SourceGroupRects {
    GraphRect box;
    GraphPoint card;
    std::vector<GraphPoint> members;
    GraphRect strip;
    friend bool operator==(const SourceGroupRects&, const SourceGroupRects&) = default;
};
SourceGroupRects sourceGroup(GraphPoint origin, int memberCount, bool collapsed, bool vertical, GraphSize card);

}  // namespace fw::GraphFlowLayout
