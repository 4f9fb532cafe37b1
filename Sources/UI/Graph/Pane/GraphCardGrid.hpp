// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/UUID.hpp"
#include "UI/Graph/Cards/GraphCardMetrics.hpp"
#include "UI/Graph/GraphGeometry.hpp"
#include "UI/Graph/Grid/GraphGridColumns.hpp"
#include "UI/Graph/Grid/GraphGridDrop.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

namespace fw {

class GraphStore;

/// The card grid of one patch's flow graph: four stages (sources, chains, outputs, lanes), each a row
/// of slots (a column in horizontal flow); slot p of every stage lines up with lane p of the patch's own
/// device. A card stands at the column the user gave it, else at its place in its list, moved on while
/// an earlier card of its list holds that column. The columns the user gave are kept per patch in the
/// setting "graphGridColumnsV1" (entries "<patch id>/<card key>"; an entry of an older version without
/// the patch id still counts for every patch that has not placed the card itself). Nothing is cached:
/// every call reads the setting and the patch afresh. Thread: main queue.
class GraphCardGrid {
public:
    /// The gap between two slots, from the stored grid gap: 36…128.
    static double usedGap(double storedGap);

    static std::string sourceKey(const std::string& uid) { return "source|" + uid; }
    static std::string chainKey(const UUID& id) { return "chain|" + id.uuidString(); }
    static std::string outputKey(const std::string& uid) { return "output|" + uid; }
    static std::string channelKey(int pair) { return "channel|" + std::to_string(pair); }

    GraphCardGrid(UUID patch, GraphCardDensity density, bool vertical, double storedGap)
        : patch_(patch), density_(density), vertical_(vertical), gap_(usedGap(storedGap)) {}

    double gap() const noexcept { return gap_; }
    /// A card's extent along the slots.
    double cardExtent() const;

    /// This patch's stored columns by card key.
    GraphGridColumns::Map columns() const;
    /// The stored column of a card (its default without one), never below 0.
    int gridColumn(const std::string& key, int defaultColumn) const;
    /// The column of each card of one list, in list order: earlier cards win a contested column.
    std::map<std::string, int> gridPositions(const std::vector<std::string>& keys) const;
    /// Every card's cell: sources, chains, outputs by their columns, each lane at its own number.
    GraphGridColumns::Cells allGridCells(const PatchSnapshot& patch) const;

    /// How many slots a length across the flow shows, at least 1.
    int visibleGridSlotCount(double length) const;
    /// The empty columns of a stage up to eight past its last card (or what the length shows).
    std::vector<int> freeGridSlots(const std::map<std::string, int>& positions, double length) const;
    /// The length across the flow that leaves room for eight slots past the last card of any stage.
    double expandedCrossAxisLength(const PatchSnapshot& patch, double length) const;
    /// The length across the flow the cards take, with one slot more to add one: what the graph's
    /// auto-fit fits into the window.
    double usedCrossAxisLength(const PatchSnapshot& patch) const;

    /// Keeps a new card at `column` (added from an add card in that slot).
    void placeGridCard(const std::string& key, int column) const;
    /// Moves a card to the target's slot of its own stage, the card standing there taking its old
    /// column; false for a key that names no card. Writes only what changed.
    bool moveGridCard(const PatchSnapshot& patch, const std::string& key, GraphGridDropTarget target) const;

    /// Gives every source and output the lane of its column (a column below the lane count), or none.
    void syncSourceLanes(GraphStore& store) const;

    /// The gutter between two stages, in which the cables run: the slot gap, or more where the viewport's
    /// length along the flow leaves room, shared equally by the three gutters.
    double gutterThickness(double viewportFlowLength) const;
    /// The top-left corner of cell (stage, slot) in the graph's content, with `gutter` between stages.
    GraphPoint cellOrigin(int stage, int slot, double gutter) const;

private:
    std::string scoped(const std::string& key) const;

    UUID patch_;
    GraphCardDensity density_;
    bool vertical_;
    double gap_;
};

}  // namespace fw
