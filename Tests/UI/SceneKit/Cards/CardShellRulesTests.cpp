// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "UI/SceneKit/Cards/CardDimming.hpp"
#include "UI/SceneKit/Cards/CardDragGrip.hpp"
#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"
#include "UI/SceneKit/Cards/GraphCardShape.hpp"
#include "UI/SceneKit/Cards/GraphCardShellLayout.hpp"
#include "UI/SceneKit/GraphTesting.hpp"

namespace fw {
namespace {

using Kind = GraphPath::Kind;
using Edge = CardConnectorEdge;

// Pins the geometry and rules of a card's shell to exact numbers: its outline and notches, the
// density setting, the layout of its parts, the grip's dots and the dimming of its colours. The
// outline checks read the path as the list of points it runs through. The layout checks start from
// one fully equipped input, change a few fields, run compute and compare the rectangles it
// returns. The density checks go through the shared user defaults, so the order of writing and
// reading matters there.
std::vector<GraphPoint> corners(const GraphPath& path) {
    std::vector<GraphPoint> points;
    for (const auto& element : path.elements()) points.push_back(element.to);
    return points;
}

TEST(GraphCardShapeTest, PlainOutlineHasQuadraticCornersOfTheClampedRadius) {
    struct Case {
        GraphRect rect;
        double radius;
    };
    // The radius is 14 but at most half the shorter side: a height of 20 allows 10, while 30 by 30
    // would allow 15 and so keeps 14.
    for (const Case& c : {Case{{0, 0, 100, 20}, 10}, Case{{0, 0, 300, 200}, 14}, Case{{5, 7, 30, 30}, 14}}) {
        const GraphPath path = GraphCardShape::path(c.rect, {});
        ASSERT_EQ(path.elements().size(), 9u);  // move, then a line and a curve per side
        const auto& e = path.elements();
        // The run starts on the top edge just after the rounded left corner and goes clockwise, so
        // element 2 is the curve at the top right.
        EXPECT_EQ(e[0].to, (GraphPoint{c.rect.x + c.radius, c.rect.y}));
        EXPECT_EQ(e[2].kind, Kind::quad);
        EXPECT_EQ(e[2].control, (GraphPoint{c.rect.maxX(), c.rect.y}));  // the corner itself
        EXPECT_EQ(e[2].to, (GraphPoint{c.rect.maxX(), c.rect.y + c.radius}));
        EXPECT_EQ(e[8].to, e[0].to);  // closed
    }
}

TEST(GraphCardShapeTest, NotchesAreCutIntoTheMiddleOfEachChosenEdge) {
    const GraphRect rect{0, 0, 360, 220};
    const auto top = corners(GraphCardShape::path(rect, {Edge::top}));
    // The middle of 360 is 180. The notch opens 15 to each side, from 165 to 195, and narrows by 2
    // at each end to its floor 5 deep. The last point, 346, is where the edge stops for the corner
    // of 14.
    const std::vector<GraphPoint> topNotch{{165, 0}, {167, 5}, {193, 5}, {195, 0}, {346, 0}};
    EXPECT_EQ(std::vector(top.begin() + 1, top.begin() + 6), topNotch);

    const auto all =
        corners(GraphCardShape::path(rect, {Edge::top, Edge::bottom, Edge::leading, Edge::trailing}));
    // The plain outline has 9 points and each of the four notches adds 4, which makes 25.
    ASSERT_EQ(all.size(), 25u);
    // Trailing, bottom and leading notches follow the clockwise run.
    EXPECT_EQ(all[7], (GraphPoint{360, 95}));
    EXPECT_EQ(all[8], (GraphPoint{355, 97}));
    // The bottom edge is walked from right to left, so its notch begins at 195 and not at 165; the
    // leading edge is walked upwards, from 125.
    EXPECT_EQ(all[13], (GraphPoint{195, 220}));
    EXPECT_EQ(all[14], (GraphPoint{193, 215}));
    EXPECT_EQ(all[19], (GraphPoint{0, 125}));
    EXPECT_EQ(all[20], (GraphPoint{5, 123}));
}

TEST(CardConnectorEdgesTest, EdgesAreOnlyEverAdded) {
    const CardConnectorEdges outer = CardConnectorEdges{}.inserting(Edge::bottom);
    EXPECT_EQ(outer.inserting(Edge::bottom, false), outer);  // invisible: untouched, also when present
    EXPECT_EQ(outer.inserting(Edge::bottom), outer);         // twice is once
    const CardConnectorEdges both = outer.inserting(Edge::trailing, true).inserting(Edge::top, false);
    EXPECT_TRUE(both.contains(Edge::bottom));
    EXPECT_TRUE(both.contains(Edge::trailing));
    EXPECT_FALSE(both.contains(Edge::top));
    EXPECT_TRUE(CardConnectorEdges{}.empty());
}

TEST(GraphCardMetricsTest, OnlyTheExactTextMinimalGivesMinimalCards) {
    // Read before anything is stored, as every later step writes the key.
    EXPECT_EQ(GraphCardMetrics::density(), GraphCardDensity::full);  // absent
    // Neither case nor a trailing blank is forgiven, and an unknown word falls back to full.
    for (const char* text : {"", "full", "Minimal", "compact", "minimal "}) {
        UserDefaults::standard().set(GraphCardMetrics::densityKey, PlistValue(std::string(text)));
        EXPECT_EQ(GraphCardMetrics::density(), GraphCardDensity::full) << text;
    }
    UserDefaults::standard().set(GraphCardMetrics::densityKey, PlistValue(std::string("minimal")));
    EXPECT_EQ(GraphCardMetrics::density(), GraphCardDensity::minimal);
    EXPECT_EQ(densityFromRaw("compact"), std::nullopt);
    EXPECT_EQ(GraphCardMetrics::cardSize(GraphCardDensity::minimal), (GraphSize{260, 104}));
}

// A card with every optional part present, so that a test only has to take away or resize what it
// is about. The header height is left at its default, which shows up as the 118 points of the
// hover band.
GraphCardShellLayout::Input fullInput(GraphCardMeterPlacement placement) {
    GraphCardShellLayout::Input in;
    in.size = {360, 220};
    in.meterPlacement = placement;
    in.hasPower = in.hasSettings = in.hasRemove = in.hasGrip = true;
    in.module = {112, 62};
    in.accessory = {22, 22};
    in.statusAccessory = {40, 16};
    in.pill = {58, 21};
    in.titleHeight = 31;
    in.subtitleHeight = 15;
    in.footerHeight = 36;
    in.minimalValue = {48, 20};
    return in;
}

TEST(GraphCardShellLayoutTest, FullCardBesideItsMeterColumn) {
    using namespace GraphCardShellLayout;
    const Layout l = compute(fullInput(GraphCardMeterPlacement::trailing));
    EXPECT_EQ(l.arrangement, Arrangement::trailingColumn);
    // The three parts share the width without a gap: 321 + 1 + 38 = 360. The footer height of 36
    // has no say here, since the column runs the full height.
    EXPECT_EQ(l.body, (GraphRect{0, 0, 321, 220}));
    EXPECT_EQ(l.divider, (GraphRect{321, 0, 1, 220}));
    EXPECT_EQ(l.footer, (GraphRect{322, 0, 38, 220}));
    EXPECT_EQ(l.duckBar, (GraphRect{328, 2, 26, 3}));
    EXPECT_EQ(l.hoverBand, (GraphRect{0, 0, 360, 118}));
    // Header: title block 31 + 3 + 15 + 3 + 21 = 73 high, the icon bottom-aligned with it.
    EXPECT_EQ(l.icon, (GraphRect{14, 18, 64, 64}));
    // The title starts 12 after the icon (14 + 64 + 12 = 90) and ends at 273, 12 before the
    // accessory at 285.
    EXPECT_EQ(l.title, (GraphRect{90, 9, 183, 31}));
    EXPECT_EQ(l.pill, (GraphRect{90, 61, 58, 21}));
    EXPECT_EQ(l.statusAccessory.x, 153);
    EXPECT_EQ(l.accessory, (GraphRect{285, 60, 22, 22}));
    EXPECT_EQ(l.content, (GraphRect{0, 118, 195, 102}));
    EXPECT_EQ(l.power, (GraphRect{8, 174, 38, 38}));
    EXPECT_EQ(l.settings, (GraphRect{52, 174, 38, 38}));
    EXPECT_EQ(l.module, (GraphRect{195, 150, 112, 62}));
    EXPECT_EQ(l.close, (GraphRect{289, 6, 26, 26}));
    // The grip lies in the header below its texts.
    EXPECT_EQ(l.grip, (GraphRect{34, 82, 253, 16}));
}

// Nothing lies over the title: the close cross of a hovered header stands after its end, the grip's
// dots below it; and the body reaches the status tile, however wide that is.
TEST(GraphCardShellLayoutTest, TheTitleEndsBeforeTheCloseCrossAndTheGripLiesBelowTheTexts) {
    using namespace GraphCardShellLayout;
    for (const double headerHeight : {118.0, 90.0}) {
        GraphCardShellLayout::Input in = fullInput(headerHeight == 90 ? GraphCardMeterPlacement::bottom
                                                                        : GraphCardMeterPlacement::trailing);
        in.headerHeight = headerHeight;
        // Without an accessory the title is free to run up to the close cross, which makes the
        // cross the limit under test.
        in.accessory = {};
        in.module = {72, 62};
        const Layout l = compute(in);
        SCOPED_TRACE(headerHeight);
        // Both are optional and dereferenced below, so the test has to stop here if either is
        // absent.
        ASSERT_TRUE(l.close && l.grip);
        EXPECT_EQ(l.title.maxX(), l.close->x - 4);
        EXPECT_FALSE(l.title.intersects(*l.close));
        for (const GraphRect& text : {l.title, l.subtitle, l.pill, l.statusAccessory})
            EXPECT_LE(text.maxY(), l.grip->y);
        EXPECT_LE(l.grip->maxY(), headerHeight) << "the grip stays in the header";
        EXPECT_GE(l.grip->height, 8) << "room for its two rows of dots";
        EXPECT_EQ(l.content.maxX(), l.module.x);
    }
}

TEST(GraphCardShellLayoutTest, FullCardOverItsMeterStrip) {
    using namespace GraphCardShellLayout;
    GraphCardShellLayout::Input in = fullInput(GraphCardMeterPlacement::bottom);
    in.headerHeight = 90;
    in.hasSettings = false;
    const Layout l = compute(in);
    EXPECT_EQ(l.arrangement, Arrangement::bottomStrip);
    // The height is shared here: 183 + 1 + 36 = 220. The module keeps its margins to the body, 14
    // at the right (234 + 112 = 346) and 8 below (113 + 62 = 175).
    EXPECT_EQ(l.body, (GraphRect{0, 0, 360, 183}));
    EXPECT_EQ(l.divider, (GraphRect{0, 183, 360, 1}));
    EXPECT_EQ(l.footer, (GraphRect{0, 184, 360, 36}));
    EXPECT_EQ(l.hoverBand.height, 90);
    // A part that is switched off is absent from the layout, not an empty rectangle.
    EXPECT_EQ(l.settings, std::nullopt);
    EXPECT_EQ(l.module, (GraphRect{234, 113, 112, 62}));
}

TEST(GraphCardShellLayoutTest, MinimalRowKeepsItsMeterColumnWhateverThePlacement) {
    using namespace GraphCardShellLayout;
    for (const auto placement : {GraphCardMeterPlacement::bottom, GraphCardMeterPlacement::trailing}) {
        GraphCardShellLayout::Input in = fullInput(placement);
        in.size = {260, 104};
        in.density = GraphCardDensity::minimal;
        in.titleHeight = 22;
        const Layout l = compute(in);
        EXPECT_EQ(l.arrangement, Arrangement::minimalRow);
        EXPECT_EQ(l.footer, (GraphRect{222, 0, 38, 104}));
        EXPECT_EQ(l.hoverBand, (GraphRect{0, 0, 260, 104}));
        // The row's parts are centred in the height of 104: the icon of 40 starts at 32, the power
        // button of 30 at 37, the value of 20 at 42.
        EXPECT_EQ(l.icon, (GraphRect{12, 32, 40, 40}));
        EXPECT_EQ(l.power, (GraphRect{179, 37, 30, 30}));
        // The value keeps its width; the title gets what is left before the spacer.
        EXPECT_EQ(l.minimalValue, (GraphRect{121, 42, 48, 20}));
        // The title begins 10 after the icon, at 62, and ends at 93, 28 short of the value at 121.
        EXPECT_EQ(l.title, (GraphRect{62, 41, 31, 22}));
        EXPECT_EQ(l.grip, (GraphRect{0, 30, 221, 12}));
        // The input asks for both remove and settings; the minimal row drops them all the same.
        EXPECT_EQ(l.close, std::nullopt);
        EXPECT_EQ(l.settings, std::nullopt);
    }
}

TEST(CardDragGripTest, DotsGrowStrongerFromHeaderToGrip) {
    EXPECT_EQ(CardDragGrip::dotOpacity(false, false), 0.18);
    EXPECT_EQ(CardDragGrip::dotOpacity(false, true), 0.45);
    EXPECT_EQ(CardDragGrip::dotOpacity(true, false), 0.78);
    // Once the first flag is set the second makes no difference.
    EXPECT_EQ(CardDragGrip::dotOpacity(true, true), 0.78);
    const auto dots = CardDragGrip::dots({34, 30, 253, 16});
    // The dots are centred in the grip: 34 + 253 / 2 = 160.5 across and 30 + 16 / 2 = 38 down. Dot
    // 1 is the middle of the upper row, dot 3 the first of the lower one.
    EXPECT_DOUBLE_EQ(dots[1].midX(), 160.5);
    EXPECT_DOUBLE_EQ((dots[0].midY() + dots[3].midY()) / 2, 38);
    EXPECT_DOUBLE_EQ(dots[3].y - dots[0].y, 5.5);
    EXPECT_DOUBLE_EQ(dots[1].x - dots[0].x, 6);
}

TEST(CardDimmingTest, OffAndMissingCardsLoseColourAndOpacity) {
    EXPECT_EQ(CardDimming::of(true, false), (CardDimming{1, 1}));
    EXPECT_EQ(CardDimming::of(false, false), (CardDimming{0.15, 0.55}));
    // The colour factor follows the first flag alone. The second flag sets the opacity to 0.8
    // whatever the first says, so here it replaces the 0.55 of the line above.
    EXPECT_EQ(CardDimming::of(false, true), (CardDimming{0.15, 0.8}));
    EXPECT_EQ(CardDimming::of(true, true), (CardDimming{1, 0.8}));
    const QColor green = CardDimming{0.15, 0.55}.apply(QColor(63, 178, 104));
    EXPECT_NEAR(green.alphaF(), 0.55, 1e-3);
    // Green leads red by 178 - 104... in the source colour by 115; 0.15 of that is about 17, hence
    // the bound of 20.
    EXPECT_LT(green.green() - green.red(), 20);  // nearly grey
    EXPECT_EQ(CardDimming{}.apply(QColor(10, 20, 30)), QColor(10, 20, 30));
}

}  // namespace
}  // namespace fw
