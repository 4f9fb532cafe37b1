// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <chrono>

#include "App/PatchModel/CardColumns.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "UI/Graph/Grid/GraphGridBackdrop.hpp"
#include "UI/Graph/Grid/GraphGridDrop.hpp"
#include "UI/Graph/Grid/GraphGridLayout.hpp"
#include "UI/Graph/Grid/GraphGridPainting.hpp"
#include "UI/SceneKit/Cards/GraphHoverTracker.hpp"
#include "UI/SceneKit/GraphTesting.hpp"

namespace fw {
namespace {

using Density = GraphCardDensity;
using Flow = GraphFlowDirection;
using namespace std::chrono_literals;

// Checks the grid's geometry, dragging, backdrop and hover reports with plain numbers, painted
// images and a virtual clock. The layout turns a slot into a point and the drop delegate turns a
// pointer position back into a slot; both step by a card's extent plus the gap. A drag runs from
// begin through moved to drop, exited or end. The backdrop's lines feed two painting routines
// whose pictures must match.
TEST(GraphGridLayoutTest, CardsSitAtTheirSlotsAlongTheStage) {
    struct Case {
        Flow flow;
        Density density;
        double slot;
        GraphPoint origin;
    };
    // Going down, the step is the card's width plus the gap: 360 + 36 = 396, so slot 2 lies at
    // 792. Going right, it is the height plus the gap: 220 + 36 = 256. A fractional slot is not
    // rounded, so 0.5 gives 198.
    for (const Case& c :
         {Case{Flow::down, Density::full, 2, {792, 0}}, Case{Flow::down, Density::minimal, 2, {592, 0}},
          Case{Flow::right, Density::full, 1, {0, 256}}, Case{Flow::right, Density::minimal, 1, {0, 140}},
          Case{Flow::down, Density::full, 0.5, {198, 0}}}) {
        const GraphGridLayout grid{c.flow, 36};
        EXPECT_EQ(grid.place({0, 0}, c.slot, c.density), c.origin);
    }
    const GraphGridLayout grid{Flow::down, 36};
    const std::vector<GraphGridLayout::Card> cards{{{360, 220}, 0}, {{360, 200}, 3}};
    // Slot 3 starts at 3 × 396 = 1188 and its card adds 360, so the empty slots count too. Across
    // the stage the tallest card decides.
    EXPECT_EQ(grid.measure(cards, Density::full), (GraphSize{1548, 220}));
    EXPECT_EQ(grid.measure(cards, Density::full, {2000, 100}), (GraphSize{2000, 220}));
    EXPECT_EQ(grid.measure({}, Density::full), (GraphSize{0, 0}));
    EXPECT_EQ(GraphGridLayout({Flow::right, 36}).measure(cards, Density::full),
              (GraphSize{360, 3 * 256 + 200}));
}

TEST(GraphGridDropTest, SlotUnderThePointerRoundsHalvesUp) {
    // The padding of 28 comes off before dividing by 396. An offset of 198 is exactly half a step
    // and goes up to 1, 197.9 stays at 0, and 1000 / 396 ≈ 2.53 gives 3. Positions before the
    // first slot clamp to 0.
    for (const auto& [location, slot] : std::vector<std::pair<double, int>>{
             {28 + 198, 1}, {0, 0}, {28 + 1000, 3}, {28, 0}, {28 + 197.9, 0}, {-500, 0}, {1e9, 2525252}}) {
        EXPECT_EQ(GraphGridDropDelegate::slotAt(location, 36, 360), slot) << location;
    }
}

// Records each move the delegate hands on, so a refused drop shows as an empty list. The callback
// accepts every move; a receiver's refusal is not covered.
class DropDelegateTest : public ::testing::Test {
protected:
    DropDelegateTest() {
        delegate.stageForKey = [](const std::string& key) { return CardGrid::stageOf(key); };
        delegate.onMove = [this](const std::string& key, GraphGridDropTarget target) {
            moves.emplace_back(key, target);
            return true;
        };
    }
    GraphGridDropDelegate delegate;
    std::vector<std::pair<std::string, GraphGridDropTarget>> moves;
};

TEST_F(DropDelegateTest, ADraggedCardStaysInItsStageAndMovesOnDrop) {
    EXPECT_FALSE(delegate.validate());
    EXPECT_EQ(delegate.moved({500, 50}, Density::full), GraphGridDropDelegate::Operation::forbidden);
    delegate.begin("chain|A");
    EXPECT_TRUE(delegate.validate());
    // Over the sources' row, the target stays in the chains' stage.
    EXPECT_EQ(delegate.moved({28 + 2 * 396, 10}, Density::full), GraphGridDropDelegate::Operation::move);
    // The stage comes from the dragged key and only the slot from the pointer: (820 − 28) / 396 =
    // 2, whatever y is.
    EXPECT_EQ(delegate.target(), (GraphGridDropTarget{1, 2}));
    EXPECT_FALSE(delegate.drop("source|mic"));  // another drag's text moves nothing
    EXPECT_TRUE(delegate.drop("chain|A"));
    EXPECT_EQ(moves, (decltype(moves){{"chain|A", {1, 2}}}));
    EXPECT_FALSE(delegate.draggedKey() || delegate.target());

    delegate.flowDirection = Flow::right;
    delegate.begin("output|spk");
    // Flowing right, y picks the slot: 140 / (104 + 36) = 1.
    delegate.moved({10, 28 + 140}, Density::minimal);
    EXPECT_EQ(delegate.target(), (GraphGridDropTarget{2, 1}));
}

TEST_F(DropDelegateTest, LeavingTheGraphEndsTheDragForGood) {
    delegate.begin("source|mic");
    delegate.moved({400, 0}, Density::full);
    // Leaving clears the dragged key along with the target, so coming back over the graph does not
    // resume the drag.
    delegate.exited();
    EXPECT_FALSE(delegate.target());
    EXPECT_FALSE(delegate.validate());
    EXPECT_EQ(delegate.moved({400, 0}, Density::full), GraphGridDropDelegate::Operation::forbidden);
    EXPECT_FALSE(delegate.drop("source|mic"));
    EXPECT_TRUE(moves.empty());
}

TEST_F(DropDelegateTest, ADragThatEndsWithoutATargetLeavesNothingBehind) {
    delegate.begin("source|mic");
    EXPECT_FALSE(delegate.drop("source|mic"));  // never over a slot: nothing moves, the drag goes on
    EXPECT_EQ(delegate.draggedKey(), "source|mic");
    // The failed drop kept the key, so end() has to clear it before another drag enters the graph.
    delegate.end();
    // A later drag of some other text over the graph cannot move the card.
    EXPECT_FALSE(delegate.validate());
    EXPECT_EQ(delegate.moved({400, 0}, Density::full), GraphGridDropDelegate::Operation::forbidden);
    EXPECT_TRUE(moves.empty());
}

TEST(GraphGridBackdropTest, LinesEverySpacingWithEveryFourthStronger) {
    // Lines go on until one passes the far edge: x ends at 120 for a width of 100, y at 72 for a
    // height of 50. Vertical lines come first, which the index ranges below rely on.
    const auto lines = GraphGridBackdrop::lines({100, 50}, 24);
    ASSERT_EQ(lines.size(), 6u + 4u);
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < 6; ++i) xs.push_back(lines[i].from.x);
    for (std::size_t i = 6; i < 10; ++i) ys.push_back(lines[i].from.y);
    EXPECT_EQ(xs, (std::vector<double>{0, 24, 48, 72, 96, 120}));
    EXPECT_EQ(ys, (std::vector<double>{0, 24, 48, 72}));
    EXPECT_EQ(lines[0].opacity, 0.032);
    EXPECT_EQ(lines[4].opacity, 0.032);
    EXPECT_EQ(lines[1].opacity, 0.016);
    EXPECT_EQ(lines[6].opacity, 0.032);
    EXPECT_EQ(lines[0].to, (GraphPoint{0, 50}));
    EXPECT_TRUE(GraphGridBackdrop::lines({100, 50}, 0).empty());
}

TEST(GraphGridPaintingTest, APictureOfTheGridEqualsItsLinesDrawnOneByOne) {
    // Zoom, pixel ratio and where the frame lies: beyond the picture, with its edges inside it, on
    // fractional pixels, and so small that nothing is copied.
    struct Case {
        double scale;
        QPointF offset;
        qreal ratio;
        QSizeF frame;
    };
    for (const Case& c : {Case{1.0, {0, 0}, 1, {2000, 2000}}, Case{0.8, {-13.3, -7.6}, 1, {2000, 2000}},
                          Case{1.1, {21.4, 9.7}, 1, {180, 120}}, Case{0.5, {-5.5, 3.25}, 2, {900, 700}},
                          Case{2.37, {0.5, 0.5}, 1, {100, 60}}, Case{0.7, {7.9, 3.1}, 1.5, {300, 200}},
                          Case{1.0, {4, 4}, 1, {1, 1}}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << ", ratio " << c.ratio << ", frame "
                                        << c.frame.width() << "×" << c.frame.height());
        const auto lines = GraphGridBackdrop::lines({c.frame.width(), c.frame.height()}, 32);
        const auto draw = [&](auto paint) {
            QImage picture(QSize(320, 240) * c.ratio, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(c.ratio);
            // A new QImage has uninitialised pixels; without the fill, spots neither routine
            // paints could differ.
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            // Translating first keeps the offset out of the zoom: at scale 0.5 and offset −5.5,
            // the line at x = 32 lands on −5.5 + 16 = 10.5.
            painter.translate(c.offset);
            painter.scale(c.scale, c.scale);
            paint(painter, c.frame, lines);
            return picture;
        };
        const QImage quick = draw(GraphGridPainting::paint);
        const QImage each = draw(GraphGridPainting::paintEachLine);
        int differing = 0;
        for (int y = 0; y < each.height(); ++y)
            for (int x = 0; x < each.width(); ++x) differing += quick.pixel(x, y) != each.pixel(x, y);
        EXPECT_EQ(differing, 0);
        EXPECT_NE(each, QImage(each.size(), each.format())) << "the case draws no line";
    }
}

class HoverTrackerTest : public ::testing::Test {
protected:
    // The suspension is static and outlives the tracker; left on, it would swallow entries in
    // later tests.
    ~HoverTrackerTest() override { GraphHoverTracker::setSuspended(false); }
    std::vector<bool> reports;
    // Declared after reports and so destroyed before it, which keeps the vector alive for as long
    // as the callback can run.
    GraphHoverTracker tracker{[this](bool inside) { reports.push_back(inside); }};
};

TEST_F(HoverTrackerTest, EntryAtOnceLeavingAfterItSettles) {
    tracker.pointerEntered();
    EXPECT_EQ(reports, (std::vector<bool>{true}));
    tracker.pointerExited();
    VirtualTime::advance(50ms);
    tracker.pointerEntered();  // back within 0.09 s: nothing at all
    VirtualTime::advance(200ms);
    EXPECT_EQ(reports, (std::vector<bool>{true}));
    tracker.pointerExited();
    VirtualTime::advance(89ms);
    EXPECT_EQ(reports.size(), 1u);
    VirtualTime::advance(1ms);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    tracker.pointerExited();  // already outside
    VirtualTime::advance(1s);
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(HoverTrackerTest, ScrollingHidesEntriesButNotLeavings) {
    GraphHoverTracker::setSuspended(true);
    tracker.pointerEntered();
    EXPECT_TRUE(reports.empty());
    GraphHoverTracker::setSuspended(false);
    VirtualTime::advance(1s);
    EXPECT_TRUE(reports.empty());  // stays un-hovered until the pointer leaves and comes again
    // The suppressed entry left the tracker outside, so this one counts as new even with no
    // pointerExited between them.
    tracker.pointerEntered();
    GraphHoverTracker::setSuspended(true);
    tracker.pointerExited();
    VirtualTime::advance(100ms);
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(HoverTrackerTest, RemovalReportsLeavingAtOnceAndAGoneTrackerNothing) {
    tracker.pointerEntered();
    tracker.removed();
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    std::vector<bool> other;
    {
        GraphHoverTracker shortLived([&](bool inside) { other.push_back(inside); });
        shortLived.pointerEntered();
        // The tracker dies while its leaving is still settling. Destruction must call that off, or
        // the clock step below would report a false.
        shortLived.pointerExited();
    }
    VirtualTime::advance(1s);
    EXPECT_EQ(other, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace fw
