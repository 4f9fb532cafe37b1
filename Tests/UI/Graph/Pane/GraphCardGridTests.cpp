// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "UI/Graph/Pane/GraphCardGrid.hpp"
#include "UI/PatchView/PatchSnapshotFixture.hpp"

namespace fw {
namespace {

using test::PatchSnapshotBuilder;
using Key = std::string;

std::map<Key, GraphGridDropTarget> cellsOf(const GraphCardGrid::Cells& cells) {
    return {cells.begin(), cells.end()};
}

TEST(GraphCardGridTest, GapsAndSlotCounts) {
    for (const auto& [stored, used] : std::vector<std::pair<double, double>>{{10, 36}, {24, 36}, {32, 36}, {36, 36},
                                                                              {50, 50}, {128, 128}, {200, 128}})
        EXPECT_EQ(GraphCardGrid::usedGap(stored), used) << stored;

    const GraphCardGrid full(CardColumns{}, GraphCardDensity::full, true, 32);
    EXPECT_EQ(full.cardExtent(), 360);
    EXPECT_EQ(full.visibleGridSlotCount(0), 1);
    EXPECT_EQ(full.visibleGridSlotCount(1152), 3);  // (1152 + 36) / 396
    const GraphCardGrid sideways(CardColumns{}, GraphCardDensity::minimal, false, 32);
    EXPECT_EQ(sideways.cardExtent(), 104);

    // Nothing placed and room for three: eight free slots; after a card in 12, every free one up to 20.
    std::vector<int> eight{0, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(full.freeGridSlots({}, 1152), eight);
    const auto free = full.freeGridSlots({{"chain|A", 0}, {"chain|B", 12}}, 1152);
    EXPECT_EQ(free.front(), 1);
    EXPECT_EQ(free.back(), 20);
    EXPECT_EQ(free.size(), 19u);

    // The canvas makes room for eight slots past the last card of any stage.
    PatchSnapshotBuilder b;
    b.source("a").source("b").sink("s");
    EXPECT_EQ(full.expandedCrossAxisLength(b.patch, 500), 360 * 10 + 36 * 9);  // last card in slot 1 (a lane)
    EXPECT_EQ(full.expandedCrossAxisLength(b.patch, 9000), 9000);
    EXPECT_EQ(full.cellOrigin(1, 2, 60), (GraphPoint{2 * 396 + 28, 280 + 58}));
    EXPECT_EQ(sideways.cellOrigin(1, 2, 60), (GraphPoint{320 + 178, 2 * 140 + 28}));

    // The gutters share what the viewport has to spare along the flow, never less than the gap.
    EXPECT_EQ(full.gutterThickness(800), 36);
    EXPECT_EQ(full.gutterThickness(1800), (1800 - 56 - 30 - 3 * 220 - 175) / 3.0);
    EXPECT_EQ(sideways.gutterThickness(2000), (2000 - 56 - 150 - 3 * 260 - 120) / 3.0);
}

// Every card's cell: list order, stored columns, the next free column on a clash; lanes at their number.
TEST(GraphCardGridTest, CellsFollowStoredColumnsAndListOrder) {
    PatchSnapshotBuilder b;
    b.source("A").source("B").source("C").chain("X").sink("S").sink("T");
    // A lane's card stays at its number.
    const GraphCardGrid grid({{"source|A", 1}, {"output|T", -4}, {"channel|0", 6}}, GraphCardDensity::full, true, 32);
    const auto cells = cellsOf(grid.allGridCells(b.patch));
    const std::map<Key, GraphGridDropTarget> expected{
        {"source|A", {0, 1}}, {"source|B", {0, 2}}, {"source|C", {0, 3}},
        {"chain|" + b.patch.chains[0].id.uuidString(), {1, 0}},
        {"output|S", {2, 0}}, {"output|T", {2, 1}},  // T's -4 reads 0, taken by S: on to 1
        {"channel|0", {3, 0}}, {"channel|1", {3, 1}},
    };
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(grid.gridColumn("output|T", 5), 0);
    EXPECT_EQ(grid.gridColumn("source|Z", 5), 5);
}

}  // namespace
}  // namespace fw
