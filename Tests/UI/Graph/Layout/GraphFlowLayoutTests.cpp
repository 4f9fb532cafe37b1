// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "UI/Graph/Layout/GraphFlowLayout.hpp"
#include "UI/SceneKit/GraphTesting.hpp"

namespace fw {
namespace {

using GraphFlowLayout::sourceGroup;

// A source group of two 360 × 220 cards, down and to the right, open and folded, with slots 36 apart:
// its card at the end of its own slot, each member in a whole slot after it.
TEST(GraphFlowLayoutTest, ASourceGroupStandsInWholeSlots) {
    const GraphSize card{360, 220};
    const auto down = sourceGroup({100, 50}, 2, false, true, card, 36);
    EXPECT_EQ(down.card, (GraphPoint{100 + 360 - 81, 50}));
    EXPECT_EQ(down.members, (std::vector<GraphPoint>{{100 + 396, 50}, {100 + 2 * 396, 50}}));
    EXPECT_EQ(down.box, (GraphRect{100 + 360 - 81 - 9, 41, 9 + 81 + 36 + 396 + 360 + 9, 9 + 220 + 9}));
    EXPECT_EQ(down.strip, (GraphRect{100 + 360 - 81 - 9, 41, 99, 238}));

    const auto right = sourceGroup({100, 50}, 2, false, false, card, 36);
    EXPECT_EQ(right.card, (GraphPoint{100, 50 + 220 - 81}));
    EXPECT_EQ(right.members, (std::vector<GraphPoint>{{100, 50 + 256}, {100, 50 + 2 * 256}}));
    EXPECT_EQ(right.box, (GraphRect{91, 50 + 220 - 81 - 9, 9 + 360 + 9, 9 + 81 + 36 + 256 + 220 + 9}));
    EXPECT_EQ(right.strip, (GraphRect{91, 50 + 220 - 81 - 9, 378, 99}));

    // Folded: the group's card alone, no padding, the strip as thick as the card.
    const auto folded = sourceGroup({100, 50}, 2, true, true, card, 36);
    EXPECT_EQ(folded.box, (GraphRect{100 + 360 - 81, 50, 81, 220}));
    EXPECT_EQ(folded.card, (GraphPoint{100 + 360 - 81, 50}));
    EXPECT_TRUE(folded.members.empty());
    EXPECT_EQ(folded.strip, folded.box);
}

}  // namespace
}  // namespace fw
