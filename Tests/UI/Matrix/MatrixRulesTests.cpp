// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/UserDefaults.hpp"
#include "UI/Matrix/MatrixGain.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/PatchView/PatchSnapshotFixture.hpp"

// The gesture arithmetic, the meter values, the zoom and the group marks of the matrix.

namespace fw {
namespace {

// Checks the matrix's pure functions with literal inputs and no widget, so a failure points at
// arithmetic rather than at drawing or events. A gain becomes a fader position and then a
// percentage or a dragged gain, signal levels become row and route meters, and a patch snapshot
// becomes a grid with group marks. Zoom settings are passed in and a changed copy comes back. The
// gain taper is the exception: it is read from the process-wide user defaults, which is why the
// tests need this fixture.
class MatrixRules : public ::testing::Test {
protected:
    void taper(bool linear) { UserDefaults::standard().set("gainTaperLinear", linear); }
    // Runs even when a test fails, so a linear taper cannot leak into tests that expect the curved
    // one.
    ~MatrixRules() override { UserDefaults::standard().set("gainTaperLinear", false); }
};

TEST_F(MatrixRules, DragMovesTheFaderPosition110PointsPerUnitWithinZeroToTwo) {
    struct Case {
        bool linear;
        float gain;
        double dy;
        float expected;
    };
    // Up to 1 the curved position is the cube root of the gain: 0.125 sits at 0.5, and 55 points
    // up add 0.5, giving gain 1. Position 2 is gain 2, so -165 just reaches the top and -400 is
    // clamped there. The linear row adds 11/110 to 0.5. A NaN gain starts from position 0.
    const Case cases[] = {
        {false, 0.125f, -55, 1.0f},  {false, 0.125f, -165, 2.0f}, {false, 0.125f, -400, 2.0f},
        {false, 1.0f, 55, 0.125f},   {false, 1.0f, 110, 0.0f},    {false, 1.0f, 500, 0.0f},
        {false, 1.0f, 0, 1.0f},      {true, 0.5f, -11, 0.6f},     {false, NAN, -55, 0.125f},
    };
    for (const auto& c : cases) {
        taper(c.linear);
        EXPECT_NEAR(Matrix::dragGain(Matrix::gainPosition(c.gain), c.dy), c.expected, 1e-5)
            << c.gain << " by " << c.dy << (c.linear ? " linear" : "");
    }
}

TEST_F(MatrixRules, ReadoutBadgeAndMarker) {
    // The percentage shows the fader position, not the gain, while the decibels come from the gain
    // itself: 20·log10(0.125) is about -18.1.
    EXPECT_EQ(Matrix::percentText(0.125f), "50%");
    EXPECT_EQ(Matrix::percentText(2.0f), "200%");
    EXPECT_EQ(Matrix::decibelText(0.125f), "-18.1 dB");
    EXPECT_EQ(Matrix::decibelText(2.0f), "+6.0 dB");
    // 0.0005 itself still reads as silence; the next line pins the boundary from above.
    EXPECT_EQ(Matrix::decibelText(0.0005f), "−∞ dB");
    EXPECT_NE(Matrix::decibelText(0.00051f), "−∞ dB");
    EXPECT_EQ(Matrix::channelBadge("both"), "L/R");
    EXPECT_EQ(Matrix::channelBadge("right"), "RIGHT");
    EXPECT_DOUBLE_EQ(Matrix::markerOffset(0, 126.5), 24);
    EXPECT_DOUBLE_EQ(Matrix::markerOffset(1, 126.5), 124);
    // Positions past 1 stay at the end of the track, and NaN falls back to its start.
    EXPECT_DOUBLE_EQ(Matrix::markerOffset(2, 126.5), 124);
    EXPECT_DOUBLE_EQ(Matrix::markerOffset(NAN, 126.5), 24);
}

TEST_F(MatrixRules, RowAndRouteLevelsAndCarrying) {
    const Matrix::Levels levels{{"st", {0.5f, 0.25f}}, {"mono", {0.4f}}, {"muted", {0.9f, 0.9f}}};
    Matrix::Row st{.kind = Matrix::Row::Kind::source, .source = {.uid = "st"}, .chain = {}, .members = {}};
    st.source.gainL = 0.5f;
    const Matrix::Row mono{.kind = Matrix::Row::Kind::source, .source = {.uid = "mono"}, .chain = {}, .members = {}};
    PatchEndpoint muted{.uid = "muted"};
    muted.muted = true;
    // Built after the gain and the mute are set, because the member list takes copies of the
    // endpoints.
    const Matrix::Row bus{.kind = Matrix::Row::Kind::chain, .source = {}, .chain = {},
                          .members = {st.source, mono.source, muted}};

    using L = std::array<float, 2>;
    // The left gain turns 0.5 into 0.25, while the right level passes unchanged.
    EXPECT_EQ(Matrix::rowSignalLevels(st, 1, levels), (L{0.25f, 0.25f}));
    // A single level feeds both sides.
    EXPECT_EQ(Matrix::rowSignalLevels(mono, 1, levels), (L{0.4f, 0.4f}));
    // A bus shows its loudest unmuted member, not the sum: the larger of 0.25 and 0.4, times the
    // factor 0.5, is 0.2. The muted 0.9 does not count.
    EXPECT_EQ(Matrix::rowSignalLevels(bus, 0.5f, levels), (L{0.2f, 0.2f}));

    RouteConfig route;
    route.gain = 0.5f;
    route.fromChannel = RouteConfig::left;
    EXPECT_EQ(Matrix::routeMeterLevels({0.4f, 0.4f}, route, true), (L{0.2f, 0}));
    EXPECT_EQ(Matrix::routeMeterLevels({0.4f, 0.4f}, route, false), (L{0, 0}));

    const PatchEndpoint out{.uid = "spk"};
    // The threshold is exclusive: exactly 0.001 does not count as carrying.
    EXPECT_FALSE(Matrix::carrying({0.001f, 0}, route, true, out, 1));
    EXPECT_TRUE(Matrix::carrying({0.0011f, 0}, route, true, out, 1));
    EXPECT_FALSE(Matrix::carrying({0.5f, 0}, route, true, out, 0));
    route.muted = true;
    EXPECT_FALSE(Matrix::carrying({0.5f, 0}, route, true, out, 1));
}

// An unfolded source group reads as one block in the head column: the pieces behind its bar and its
// members' heads reach 8 past the heads, 4 above the bar and 6 below the last member, meet halfway
// across the gaps and are rounded only at the block's top and bottom; each member's card carries a
// stripe on its leading edge. Lines outside the group, and a folded group, have none.
TEST_F(MatrixRules, GroupMarksJoinAnUnfoldedGroupIntoOneBlock) {
    test::PatchSnapshotBuilder b;
    b.source("a").source("b").source("c").source("d");
    b.patch.linkGroups = {LinkGroup{.id = UUID::random(), .name = "G", .kind = LinkGroup::Kind::source,
                                    .memberUIDs = {"b", "c"}}};
    const Matrix::Grid grid = Matrix::grid(b.patch, false);
    using Mark = Matrix::MarkRect;
    // The stripe leaves 8 free at both ends of a 220 high card, hence 204.
    const Mark stripe{.x = 0, .y = 8, .width = 3, .height = 204, .topLeft = 3, .bottomLeft = 3};
    // Positions are relative to each line's own top. The width is the 360 card plus 8 on either
    // side. With a gap of 6 between lines, a middle member spans 3 + 220 + 3 = 226, and the last
    // one 3 + 220 + 6 = 229.
    const std::optional<Matrix::GroupMarks> expected[] = {
        std::nullopt,  // a
        Matrix::GroupMarks{.block = {.x = -8, .y = -2, .width = 376, .height = 51, .topLeft = 14, .topRight = 14},
                           .stripe = std::nullopt},
        Matrix::GroupMarks{.block = {.x = -8, .y = -3, .width = 376, .height = 226}, .stripe = stripe},
        Matrix::GroupMarks{.block = {.x = -8, .y = -3, .width = 376, .height = 229, .bottomRight = 14, .bottomLeft = 14},
                           .stripe = stripe},
        std::nullopt,  // d
    };
    // Must abort on a mismatch, since the loop indexes the expected array by line.
    ASSERT_EQ(grid.lines.size(), std::size(expected));
    for (std::size_t l = 0; l < grid.lines.size(); ++l) EXPECT_EQ(Matrix::groupMarks(grid, l), expected[l]) << l;
    // Converts to grid coordinates so that neighbouring pieces can be compared. It dereferences
    // the marks, so pass only lines inside the group, here 1 to 3.
    const auto top = [&](std::size_t l) { return grid.lines[l].y + Matrix::groupMarks(grid, l)->block.y; };
    const auto bottom = [&](std::size_t l) { return top(l) + Matrix::groupMarks(grid, l)->block.height; };
    EXPECT_EQ(bottom(1), top(2));
    EXPECT_EQ(bottom(2), top(3));
    EXPECT_EQ(bottom(3), grid.lines[4].y);

    b.patch.collapsedLinkGroups = {b.patch.linkGroups[0].id};
    const Matrix::Grid folded = Matrix::grid(b.patch, false);
    for (std::size_t l = 0; l < folded.lines.size(); ++l) EXPECT_FALSE(Matrix::groupMarks(folded, l)) << l;
}

TEST_F(MatrixRules, AutoFitFollowsTheWidthWithin035To1) {
    Matrix::Settings full;
    Matrix::Settings minimal;
    minimal.density = "minimal";
    struct Case {
        // A reference, so the settings must outlive the table.
        const Matrix::Settings& settings;
        int columns, pairs;
        double width, expected;
    };
    // The wider of the columns and the own device's pairs decides. Three full outputs need 4 × 6 +
    // 5 × 360 + 52 = 1876; eight minimal pairs need 8 × 272 + 136 = 2312. A width of 0 gives 1,
    // not the lower limit.
    const Case cases[] = {{full, 3, 1, 1000, 1000 / 1876.0}, {minimal, 0, 8, 1200, 1200 / 2312.0},
                          {full, 12, 1, 400, 0.35},          {full, 1, 1, 5000, 1.0},
                          {full, 3, 1, 0, 1.0}};
    for (const auto& c : cases) EXPECT_NEAR(Matrix::pureFit(c.settings, c.columns, c.pairs, c.width), c.expected, 1e-9);
    EXPECT_EQ(Matrix::zoomText(Matrix::effectiveZoom(full, 3, 1, 1000)), "53%");
}

TEST_F(MatrixRules, ZoomStepsOnTheTenthGridAndEndAutoFit) {
    // 1876 points of grid at full density with 3 outputs: a width gives the fitted zoom wanted.
    const auto stepFrom = [](double fitted, int direction) {
        return Matrix::stepZoom(Matrix::Settings{}, direction, 3, 1, fitted * 1876);
    };
    struct Case {
        double fitted;
        int direction;
        double expected;
    };
    // Steps stay at or above 0.5 although fitting may go down to 0.35, so stepping down from 0.35
    // lands higher, at 0.5. 0.45 goes to 0.6 because it counts as 0.5 on the tenth grid.
    for (const Case c : {Case{0.533, 1, 0.6}, Case{0.35, -1, 0.5}, Case{0.45, 1, 0.6}, Case{0.47, -1, 0.5}}) {
        const auto s = stepFrom(c.fitted, c.direction);
        EXPECT_NEAR(s.uiZoom, c.expected, 1e-9) << c.fitted;
        EXPECT_FALSE(s.autoFit);
    }
    Matrix::Settings manual;
    manual.autoFit = false;
    manual.uiZoom = 1.5;
    // With fitting off the step starts from the stored zoom, not the width's 0.53, and 1.5 is the
    // upper limit.
    EXPECT_DOUBLE_EQ(Matrix::stepZoom(manual, 1, 3, 1, 1000).uiZoom, 1.5);

    // Locking copies the shared zoom and density; a step then writes only the lock's zoom.
    Matrix::Settings shared;
    shared.uiZoom = 1.2;
    shared.density = "minimal";
    auto locked = Matrix::toggledLock(shared);
    EXPECT_TRUE(locked.viewLocked && locked.autoFit);
    EXPECT_EQ(locked.lockZoom, 1.2);
    locked.density = "full";
    // The lock keeps its own density, so the shared change above does not show.
    EXPECT_TRUE(Matrix::isMinimal(locked));
    // Fitting is still on, yet the step starts from the locked 1.2: a width of 0 would fit at 1
    // and give 0.9.
    locked = Matrix::stepZoom(locked, -1, 3, 1, 0);
    EXPECT_NEAR(locked.lockZoom, 1.1, 1e-9);
    EXPECT_EQ(locked.uiZoom, 1.2);
    // Unlocking brings the shared density back, which is now full.
    EXPECT_FALSE(Matrix::isMinimal(Matrix::toggledLock(locked)));
}

}  // namespace
}  // namespace fw
