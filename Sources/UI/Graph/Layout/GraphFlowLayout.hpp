// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <vector>

#include "UI/SceneKit/GraphGeometry.hpp"

/// Where the flow graph puts what is not a card in a grid cell, as plain arithmetic on the cell's origin
/// and the card size: tested without a screen.
namespace fw::GraphFlowLayout {

/// A source link group: its card (81 points across the slots), 9 around it and its members; the port
/// strip over the card and the padding on both sides of it; an output group's card.
inline constexpr double groupCard = 81, groupPadding = 9, groupStrip = 99;
inline constexpr double outputGroupLength = 330;
/// The corner radius of a source group's container.
inline constexpr double groupCorner = 16;

/// A source group placed at the origin of its first slot: the container around it, its card, its members'
/// cards and its port strip. The group's card stands at the end of that slot, and each member in a slot
/// of its own after it, so that every card of the sources row stands over a column of the other stages;
/// `slotGap` lies between two slots. A folded group shows its card alone, without padding, its strip the
/// card's.
struct SourceGroupRects {
    GraphRect box;
    GraphPoint card;
    std::vector<GraphPoint> members;
    GraphRect strip;
    friend bool operator==(const SourceGroupRects&, const SourceGroupRects&) = default;
};
SourceGroupRects sourceGroup(GraphPoint origin, int memberCount, bool collapsed, bool vertical, GraphSize card,
                             double slotGap);

}  // namespace fw::GraphFlowLayout
