// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "App/PatchModel/CardColumns.hpp"
#include "Foundation/UUID.hpp"
#include "UI/Graph/Grid/GraphGridDrop.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/GraphGeometry.hpp"

namespace fw {

/// The card grid of one patch's flow graph: four stages (sources, chains, outputs, lanes), each a row
/// of slots (a column in horizontal flow); slot p of every stage lines up with lane p of the patch's own
/// device. A card stands at the column the user gave it, else at its place in its list, moved on while
/// an earlier card of its list holds that column. The columns come from the patch's snapshot, which gives
/// every card the column the store stands it in (a card in a lane stands in its lane's column); placing a
/// card is the patch store's `placeCard`. Thread: main queue.
class GraphCardGrid {
public:
    /// The gap between two slots, from the stored grid gap: 36…128.
    static double usedGap(double storedGap);

    static std::string sourceKey(const std::string& uid) { return CardGrid::sourceKey(uid); }
    static std::string chainKey(const UUID& id) { return CardGrid::chainKey(id); }
    static std::string outputKey(const std::string& uid) { return CardGrid::outputKey(uid); }
    static std::string channelKey(int pair) { return CardGrid::channelKey(pair); }

    /// Every card's cell, in the order sources, chains, outputs, lanes.
    using Cells = std::vector<std::pair<std::string, GraphGridDropTarget>>;

    GraphCardGrid(CardColumns columns, GraphCardDensity density, bool vertical, double storedGap)
        : columns_(std::move(columns)), density_(density), vertical_(vertical), gap_(usedGap(storedGap)) {}

    double gap() const noexcept { return gap_; }
    /// A card's extent along the slots.
    double cardExtent() const;

    /// The patch's columns by card key.
    const CardColumns& columns() const noexcept { return columns_; }
    /// The stored column of a card (its default without one), never below 0.
    int gridColumn(const std::string& key, int defaultColumn) const;
    /// The column of each card of one list, in list order: earlier cards win a contested column.
    std::map<std::string, int> gridPositions(const std::vector<std::string>& keys) const;
    /// Every card's cell: sources, chains, outputs by their columns, each lane at its own number.
    Cells allGridCells(const PatchSnapshot& patch) const;

    /// How many slots a length across the flow shows, at least 1.
    int visibleGridSlotCount(double length) const;
    /// The empty columns of a stage up to eight past its last card (or what the length shows).
    std::vector<int> freeGridSlots(const std::map<std::string, int>& positions, double length) const;
    /// The length across the flow that leaves room for eight slots past the last card of any stage.
    double expandedCrossAxisLength(const PatchSnapshot& patch, double length) const;
    /// The length across the flow the cards take, with one slot more to add one: what the graph's
    /// auto-fit fits into the window.
    double usedCrossAxisLength(const PatchSnapshot& patch) const;

    /// The gutter between two stages, in which the cables run: the slot gap, or more where the viewport's
    /// length along the flow leaves room, shared equally by the three gutters.
    double gutterThickness(double viewportFlowLength) const;
    /// The top-left corner of cell (stage, slot) in the graph's content, with `gutter` between stages.
    GraphPoint cellOrigin(int stage, int slot, double gutter) const;

private:
    CardColumns columns_;
    GraphCardDensity density_;
    bool vertical_;
    double gap_;
};

}  // namespace fw
