// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "UI/Graph/Pane/GraphContentLayout.hpp"
#include "UI/SceneKit/Viewport/GraphZoom.hpp"

namespace fw {
namespace {

GraphContentLayout plain(bool vertical, GraphCardDensity density, double gap, GraphSize viewport) {
    return GraphContentLayout::make(vertical, density, gap, viewport, [](double length) { return length; });
}

// The stages along the flow: the lead-in, then each stage's cards and a gutter; spare length is shared
// by the three gutters, never below the slot gap.
TEST(GraphContentLayoutTest, StagesAndGuttersAlongTheFlow) {
    struct Case {
        bool vertical;
        GraphCardDensity density;
        GraphSize viewport;
        double stageGap;
    };
    for (const auto& c : {Case{true, GraphCardDensity::full, {1000, 1200}, 93},          // (1144 − 30 − 660 − 175) / 3
                          Case{true, GraphCardDensity::full, {1000, 40}, 36},            // shorter than the padding
                          Case{false, GraphCardDensity::minimal, {2400, 500}, (2344 - 150 - 780 - 120) / 3.0},
                          Case{false, GraphCardDensity::full, {900, 900}, 36}}) {
        const auto l = plain(c.vertical, c.density, 36, c.viewport);
        EXPECT_DOUBLE_EQ(l.stageGap, c.stageGap) << c.viewport.width << "×" << c.viewport.height;
    }

    const auto down = plain(true, GraphCardDensity::full, 36, {1000, 1200});
    EXPECT_EQ(down.cellOrigin(0, 0), (GraphPoint{28, 58}));
    EXPECT_EQ(down.cellOrigin(2, 1), (GraphPoint{28 + 396, 58 + 2 * (220 + 93)}));
    EXPECT_EQ(down.contentSize(), (GraphSize{1000, 1200}));
    EXPECT_EQ(down.laneBand(1), (GraphRect{28 + 396 - 10, 0, 380, 1200}));
    // Horizontal: the lead-in of 150 lies along x, the slots run down.
    const auto right = plain(false, GraphCardDensity::full, 50, {800, 600});
    EXPECT_EQ(right.cellOrigin(1, 2), (GraphPoint{28 + 150 + 360 + 50, 28 + 2 * (220 + 50)}));
    EXPECT_EQ(right.contentSize().width, 28 + 150 + 3 * (360 + 50) + 175 + 28);
    EXPECT_EQ(right.laneBand(0), (GraphRect{0, 18, right.contentSize().width, 240}));
}

// Sources A, B+C (a group), D: the group stands where its first member does and takes a slot for its
// card and one for each member it shows; everything after it stands at a whole slot.
TEST(GraphContentLayoutTest, SourceGroupsSpanWholeSlots) {
    const std::vector<PatchEndpoint> sources{{.uid = "A"}, {.uid = "B"}, {.uid = "X"}, {.uid = "C"}, {.uid = "D"}};
    LinkGroup guests{.name = "Gäste", .kind = LinkGroup::Kind::source, .memberUIDs = {"B", "C"}};
    LinkGroup outputs{.name = "Aus", .kind = LinkGroup::Kind::sink, .memberUIDs = {"X"}};
    const auto items = SourceLane::items(sources, {guests, outputs}, {});
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].single, 0);
    EXPECT_EQ(items[1].members, (std::vector<int>{1, 3}));
    EXPECT_EQ(items[1].slot, 1);
    EXPECT_EQ(items[2].single, 2) << "a member of an output group is a single source here";
    EXPECT_EQ(items[2].slot, 4);
    EXPECT_EQ(items[3].slot, 5);
    EXPECT_EQ(SourceLane::slotCount(items, {}), 6);
    // Folded, the group takes its card's slot alone.
    const auto folded = SourceLane::items(sources, {guests}, {guests.id});
    EXPECT_EQ(folded[2].slot, 2);
    EXPECT_EQ(SourceLane::slotCount(folded, {guests.id}), 4);
    EXPECT_EQ(SourceLane::slotCount({}, {}), 0);
}

TEST(GraphZoomTest, FittingSteppingAndTheLock) {
    GraphZoom::Settings s;
    // Auto-fit follows the widths once both are known, 0.35…1.
    for (const auto& [natural, viewport, zoom] : std::vector<std::tuple<double, double, double>>{
             {2000, 1000, 1000 / 1700.0}, {2000, 5000, 1.0}, {3000, 300, 0.35}, {0, 1000, 1.0}, {2000, 0, 1.0}})
        EXPECT_DOUBLE_EQ(GraphZoom::fitted(s, natural, viewport), zoom) << natural << " " << viewport;
    EXPECT_EQ(GraphZoom::percentText(1000 / 1700.0), "59%");
    EXPECT_TRUE(GraphZoom::canZoomOut(0.59));
    EXPECT_FALSE(GraphZoom::canZoomOut(0.35));
    EXPECT_FALSE(GraphZoom::canZoomIn(1.5));

    // A step goes from the zoom shown, ends auto-fit and lands on a step.
    struct Case {
        double shown;
        int delta;
        double stored;
    };
    for (const auto& c : {Case{0.73, 1, 0.8}, Case{0.35, 1, 0.6}, Case{2.0, -1, 1.4}, Case{1.5, 1, 1.5},
                          Case{0.55, -1, 0.5}}) {
        GraphZoom::Settings fixed{.uiZoom = c.shown, .autoFit = false};
        const auto next = GraphZoom::stepped(fixed, c.delta, 0, 0);
        EXPECT_DOUBLE_EQ(next.uiZoom, c.stored) << c.shown << " " << c.delta;
    }
    const auto fromFit = GraphZoom::stepped(s, 1, 3000, 300);
    EXPECT_FALSE(fromFit.autoFit);
    EXPECT_DOUBLE_EQ(fromFit.uiZoom, 0.6);

    // Locking keeps the shared zoom and density apart; a step then writes the lock's zoom.
    GraphZoom::Settings shared{.uiZoom = 1.2, .autoFit = false, .cardDensity = "minimal"};
    auto locked = GraphZoom::toggledLock(shared);
    EXPECT_TRUE(locked.viewLocked);
    EXPECT_DOUBLE_EQ(locked.lockZoom, 1.2);
    EXPECT_EQ(locked.lockDensity, "minimal");
    locked.uiZoom = 0.8;  // changed elsewhere
    EXPECT_DOUBLE_EQ(GraphZoom::fitted(locked, 0, 0), 1.2);
    EXPECT_DOUBLE_EQ(GraphZoom::stepped(locked, -1, 0, 0).lockZoom, 1.1);
    const auto unlocked = GraphZoom::toggledLock(locked);
    EXPECT_FALSE(unlocked.viewLocked);
    EXPECT_DOUBLE_EQ(unlocked.lockZoom, 1.2);
    EXPECT_DOUBLE_EQ(GraphZoom::fitted(unlocked, 0, 0), 0.8);
}

}  // namespace
}  // namespace fw
