// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>

#include "UI/Graph/Cables/CableLights.hpp"
#include "UI/Graph/Cables/CableOverlayFixture.hpp"
#include "UI/Graph/Cables/CableShapes.hpp"
#include "UI/Graph/Cables/CableStroke.hpp"
#include "UI/Graph/Cables/OverviewBus.hpp"
#include "UI/SceneKit/GraphTesting.hpp"

namespace fw {
namespace {

using Points = std::vector<GraphPoint>;

// The rules rank from the top: hot gives alert at full strength, then an active cable gives
// accent, then the rest the off colour. Focus only changes the strength of accent: true gives 1,
// while false and no focus at all both give 0.7.
TEST(CableStrokeTest, CoreColours) {
    struct Case {
        bool hot, active;
        std::optional<bool> focus;
        CableStroke::Core core;
    };
    const std::vector<Case> cases{
        {true, true, true, {CableColor::alert, 1}},      {false, true, std::nullopt, {CableColor::accent, 0.7}},
        {false, true, false, {CableColor::accent, 0.7}}, {false, true, true, {CableColor::accent, 1}},
        {false, false, true, {CableColor::offCore, 1}},
    };
    for (const auto& c : cases) {
        CableStroke stroke;
        stroke.isHot = c.hot;
        stroke.active = c.active;
        stroke.focusState = c.focus;
        // The message prints the two flags as digits, such as "01"; the focus is not in it, so the
        // three active cases that are not hot read the same.
        EXPECT_EQ(stroke.core(), c.core) << c.hot << c.active;
    }
    // For a split cable the strand's own flag decides: a silent strand takes the off colour
    // although the cable as a whole is active.
    CableStroke split;
    split.active = true;
    EXPECT_EQ(split.strandCore(false), (CableStroke::Core{CableColor::offCore, 1}));
    EXPECT_EQ(split.strandCore(true), (CableStroke::Core{CableColor::accent, 0.7}));
}

// The values fit a scale that is linear in decibels over 60 dB: 0.1 is −20 dB, and (60 − 20) / 60
// ≈ 0.667. At 0.001, which is −60 dB, it reaches zero, and 1e-8 at −160 dB stays there and does
// not go negative. A NaN level counts as dark.
TEST(CableLightsTest, BrightnessFollowsTheLevelInDecibels) {
    CableLightItem item;
    item.active = true;
    EXPECT_DOUBLE_EQ(CableLights::brightness(item, 1.0f), 1.0);
    EXPECT_NEAR(CableLights::brightness(item, 0.1f), 0.667, 0.001);
    EXPECT_EQ(CableLights::brightness(item, 0.001f), 0.0);
    EXPECT_EQ(CableLights::brightness(item, 1e-8f), 0.0);
    EXPECT_EQ(CableLights::brightness(item, std::nanf("")), 0.0);
    // Walks over pointers to the two flags and sets one at a time on a fresh copy, so each is
    // shown to darken a full level by itself.
    for (auto unlit : {&CableLightItem::hot, &CableLightItem::dimmed}) {
        CableLightItem off = item;
        off.*unlit = true;
        EXPECT_EQ(CableLights::brightness(off, 1.0f), 0.0);
    }
    item.active = false;
    EXPECT_EQ(CableLights::brightness(item, 1.0f), 0.0);

    // The threshold itself counts as dark. Just above it the core already has an opacity of 0.478
    // while the glow has barely begun at 0.008.
    EXPECT_FALSE(CableLights::isLit(0.05));
    EXPECT_TRUE(CableLights::isLit(0.051));
    EXPECT_NEAR(CableLights::glowOpacity(0.051), 0.008, 0.0005);
    EXPECT_NEAR(CableLights::coreOpacity(0.051), 0.478, 0.0005);
}

// LEDs sit 14 apart. A line of 14 has one slot and gets no chain; one of 28 has two slots and
// three positions, so the steps repeat after three: step 5 equals step 2, with the head at 28.
TEST(CableLightsTest, LedChainRunsFromSourceToTarget) {
    EXPECT_TRUE(CableLights::chain(Points{{0, 0}, {0, 14}}, 0).empty());
    EXPECT_TRUE(CableLights::chain(Points{{0, 0}}, 0).empty());
    const Points line{{0, 0}, {0, 28}};
    // Two slots: the head cycles through 0, 14 and 28, with fading followers behind it.
    EXPECT_EQ(CableLights::chain(line, 0), (std::vector<CableLights::Led>{{{0, 0}, 0.9}}));
    EXPECT_EQ(CableLights::chain(line, 1), (std::vector<CableLights::Led>{{{0, 14}, 0.9}, {{0, 0}, 0.5}}));
    EXPECT_EQ(CableLights::chain(line, 5), (std::vector<CableLights::Led>{{{0, 28}, 0.9}, {{0, 14}, 0.5}, {{0, 0}, 0.26}}));
    EXPECT_EQ(CableLights::chain(line, 3), CableLights::chain(line, 0));
    const Points long_{{0, 0}, {0, 100}};
    EXPECT_EQ(CableLights::chain(long_, 6).size(), 4u);
    // At step 6 the head is at 6 × 14 = 84, followed by 70, 56 and 42. The chain stops at four
    // LEDs, so the last is the one at 42 with 0.1.
    EXPECT_EQ(CableLights::chain(long_, 6).back(), (CableLights::Led{{0, 42}, 0.1}));

    // Both values fit a step of 0.12, rounded down: 1.2 / 0.12 = 10 and 1.19 / 0.12 ≈ 9.9.
    EXPECT_EQ(CableLights::step(1.2), 10);
    EXPECT_EQ(CableLights::step(1.19), 9);
}

// The lights run only when both flags allow it and at least one item is active; a single active
// item among idle ones is enough.
TEST(CableLightsTest, PausedAndBridgeRepaint) {
    CableLightItem on, off;
    on.active = true;
    const std::vector items{off, on};
    EXPECT_FALSE(CableLights::paused(true, true, items));
    EXPECT_TRUE(CableLights::paused(false, true, items));
    EXPECT_TRUE(CableLights::paused(true, false, items));
    EXPECT_TRUE(CableLights::paused(true, true, std::vector{off}));

    CableLightItem upper;
    upper.active = true;
    // 0.05 is the value isLit turns down above, and it yields no core here either. A dimmed cable
    // yields none even at 1.
    EXPECT_FALSE(CableLights::bridgeCore(0.05, upper, 1));
    EXPECT_EQ(CableLights::bridgeCore(1, upper, 1), (CableStroke::Core{CableColor::accent, 1}));
    EXPECT_EQ(CableLights::bridgeCore(1, upper, 0), (CableStroke::Core{CableColor::accent, 0.7}));
    CableLightItem dimmed = upper;
    dimmed.dimmed = true;
    EXPECT_FALSE(CableLights::bridgeCore(1, dimmed, 1));
    CableLightItem hot = upper;
    hot.hot = true;
    // With 0 as the last argument accent drops to 0.7, but alert and the off colour keep full
    // strength.
    EXPECT_EQ(CableLights::bridgeCore(1, hot, 0), (CableStroke::Core{CableColor::alert, 1}));
    EXPECT_EQ(CableLights::bridgeCore(1, CableLightItem{}, 0), (CableStroke::Core{CableColor::offCore, 1}));
}

// Adds the split flag to the shared test cable. The defaults give an idle, unsplit one, so a test
// spells out only what matters to it.
Cable cable(std::string from, std::string to, bool active = false, bool split = false) {
    Cable c = test::cable(std::move(from), std::move(to), active);
    c.split = split;
    return c;
}

TEST(OverviewBusTest, OneBusPerTargetWithItsBadge) {
    const std::vector cables{cable("src0.out", "out0.in"), cable("src1.out", "out0.in", true, true),
                             cable("src2.out", "out0.in"), cable("src0.out", "ch1.in"), cable("src3.out", "out1.in"),
                             cable("src9.out", "out2.in")};
    const PortPoints points{{"src0.out", {100, 100}}, {"src1.out", {200, 140}}, {"src2.out", {250, 120}},
                            {"out0.in", {300, 400}}, {"ch1.in", {150, 300}}, {"out2.in", {500, 400}}};
    const std::map<std::string, std::string, std::less<>> labels{{"out0.in", "Lautsprecher"}};
    // The last argument names one cable, src2 to out0, and the whole bus it belongs to turns hot.
    const auto buses = OverviewBusLayout::buses(cables, points, labels, cables[2].id());
    // ch1.in before out0.in; out1.in has no point; out2.in's only source has none.
    ASSERT_EQ(buses.size(), 2u);
    // A bus of a single cable has no count, and a target without a label falls back to "ROUTE".
    EXPECT_EQ(buses[0].badge.countText(), std::nullopt);
    EXPECT_EQ(buses[0].badge.titleText(), "ROUTE");
    EXPECT_EQ(buses[0].badge.channelText(), "L/R");
    EXPECT_FALSE(buses[0].hot);

    const auto& out0 = buses[1];
    EXPECT_EQ(out0.badge.countText(), "3×");
    EXPECT_EQ(out0.badge.titleText(), "LAUTSPRECHER");
    // One split cable among the three is enough for this text, just as one active cable makes the
    // bus active.
    EXPECT_EQ(out0.badge.channelText(), "SPLIT");
    EXPECT_TRUE(out0.active);
    EXPECT_TRUE(out0.hot);
    // The rail's height of 270 is halfway between the lowest source at 140 and the target at 400.
    EXPECT_EQ(out0.badgeCentre, (GraphPoint{372, 270}));
    const auto comb = out0.path.flattened();
    // Three sources give three strokes that end at the same point on the rail, and the fourth runs
    // from there down to the target.
    ASSERT_EQ(comb.size(), 4u);
    EXPECT_EQ(comb[0], (Points{{100, 100}, {100, 270}, {300, 270}}));
    EXPECT_EQ(comb[3], (Points{{300, 270}, {300, 400}}));
}

TEST(CableShapesTest, OutlinesAndMarkSizes) {
    // The arms are 0.43 of the shorter side: 12.04 of 28, from 7.98 to 20.02, and 8.6 of 20 in the
    // wide case. The bar lies across and the stem points down.
    const auto tee = CableShapes::tee({0, 0, 28, 28});
    ASSERT_EQ(tee.size(), 8u);
    EXPECT_NEAR(tee[0].y, 7.98, 1e-9);
    EXPECT_NEAR(tee[2].y, 20.02, 1e-9);
    EXPECT_NEAR(tee[4].x, 20.02, 1e-9);
    EXPECT_EQ(tee[4].y, 28);
    const auto wide = CableShapes::tee({0, 0, 40, 20});
    EXPECT_EQ(wide[0].x, 0);
    EXPECT_EQ(wide[1].x, 40);
    EXPECT_NEAR(wide[2].y - wide[1].y, 8.6, 1e-9);

    // A cross in a flat rectangle keeps equal arms and reaches all four edges.
    const auto plus = CableShapes::plus({0, 0, 40, 20});
    EXPECT_NEAR(plus[1].x - plus[0].x, 8.6, 1e-9);
    EXPECT_NEAR(plus[4].y - plus[3].y, 8.6, 1e-9);
    EXPECT_EQ(plus[0].y, 0);
    EXPECT_EQ(plus[3].x, 40);
    EXPECT_EQ(plus[6].y, 20);
    EXPECT_EQ(plus[9].x, 0);

    const auto leading = CableShapes::plug({0, 0, 16, 26}, CardConnectorEdge::leading);
    EXPECT_EQ(leading[1], (GraphPoint{11, 2}));
    EXPECT_EQ(leading[3], (GraphPoint{16, 0}));
    EXPECT_EQ(CableShapes::plugMarkSize(CardConnectorEdge::leading), (GraphSize{16, 26}));
    EXPECT_EQ(CableShapes::plugMarkSize(CardConnectorEdge::top), (GraphSize{26, 16}));
    // The mark is 16 by 26, so the LED sits at 0.34 × 16 = 5.44 across and at half the height.
    EXPECT_NEAR(CableShapes::plugLedCentre(CardConnectorEdge::leading).x, 5.44, 1e-9);
    EXPECT_EQ(CableShapes::plugLedCentre(CardConnectorEdge::leading).y, 13);

    // Angles count from the unrotated tee with its stem down, so a branch to the right is a
    // quarter turn back and one upwards is a half turn.
    EXPECT_EQ(CableShapes::teeRotation(CableShapes::branchEdge(CableDir::right)), -90);
    EXPECT_EQ(CableShapes::teeRotation(CableShapes::branchEdge(CableDir::up)), 180);
    // The opacity rises from 0.5 by half the level, and levels above 1 are capped.
    EXPECT_EQ(CableShapes::junctionDotOpacity(0), 0.5);
    EXPECT_EQ(CableShapes::junctionDotOpacity(0.5), 0.75);
    EXPECT_EQ(CableShapes::junctionDotOpacity(3), 1);
}

}  // namespace
}  // namespace fw
