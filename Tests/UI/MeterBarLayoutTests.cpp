// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "UI/Meters/MeterBarLayout.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using MeterBarLayout::Input;

// Each segment as a letter: G green, Y yellow, O orange, R red (lit), g ghost (white 22 %), . dark.
std::string segments(const MeterBarLayout::Bar& bar) {
    std::string letters;
    for (const auto& segment : bar.segments) {
        // QColor's comparison includes the alpha value, so the colour is compared through an
        // opaque copy. A lit segment slightly below full alpha would otherwise match none of the
        // palette colours.
        const QColor opaque = [&] { QColor c = segment.color; c.setAlphaF(1); return c; }();
        if (segment.color.alphaF() > 0.9f) {
            if (opaque == Color::fwRun()) letters += 'G';
            else if (opaque == Color::fwWarn()) letters += 'Y';
            else if (opaque == Color::fwOrange()) letters += 'O';
            else if (opaque == Color::fwAlert()) letters += 'R';
            else letters += '?';
        } else {
            // Alpha separates the two unlit kinds: within 0.01 of 0.22 is a ghost, other values
            // count as dark. The tolerance absorbs the rounding of stored alpha.
            letters += std::abs(segment.color.alphaF() - 0.22f) < 0.01f ? 'g' : '.';
        }
    }
    return letters;
}

TEST(MeterBarLayout, SegmentsAreColouredByPlaceAndShowWhatTheVolumeTakesAway) {
    struct Case {
        const char* what;
        Input input;
        double height;
        std::string expected;
    };
    // Ten segments of 7 with gaps of 3 need exactly 97. A label block takes 20, and the remaining
    // 77 hold eight. At level 0.5 eight of ten segments are reached, and a scale of 0.5 leaves
    // four of them coloured and turns the other four into ghosts. Switched off, the level still
    // shows, but as ghosts throughout. A bar too low for one segment still gets one.
    const Case cases[] = {
        {"full scale", {.level = 1}, 97, "GGGGGGYYOR"},
        {"−6 dBFS", {.level = 0.5f}, 97, "GGGGGGYY.."},
        {"−6 dBFS at half volume", {.level = 0.5f, .colorScale = 0.5}, 97, "GGGGgggg.."},
        {"a scale above 1 counts as 1", {.level = 0.5f, .colorScale = 1.5}, 97, "GGGGGGYY.."},
        {"a negative scale colours nothing", {.level = 0.5f, .colorScale = -1}, 97, "gggggggg.."},
        {"silence", {.level = 1e-7f}, 97, ".........."},
        {"−60 dBFS", {.level = 0.001f}, 97, ".........."},
        {"switched off", {.level = 1, .on = false}, 97, "gggggggggg"},
        {"too small for a segment", {.level = 1}, 5, "G"},
        {"with a label block: 8 segments", {.level = 1, .label = "L"}, 97, "GGGGGYOR"},
    };
    for (const Case& c : cases) EXPECT_EQ(segments(MeterBarLayout::vertical(c.input, {12, c.height})), c.expected) << c.what;
}

TEST(MeterBarLayout, SegmentsStackFromTheBottomAndFillAHorizontalBar) {
    // Index 0 is the lowest segment, although y grows downwards: it starts at 97 - 7 = 90, and the
    // last one starts at 0.
    const auto column = MeterBarLayout::vertical({.level = 1}, {12, 97});
    EXPECT_EQ(column.segments.front().rect, QRectF(0, 90, 12, 7)) << "the lowest segment";
    EXPECT_EQ(column.segments.back().rect, QRectF(0, 0, 12, 7));

    // A horizontal bar stretches its segments and keeps the count at ten even with a label. The
    // label takes 24 of 127, nine gaps of 3 take 27, and the remaining 76 give 7.6 each. The label
    // block has the full height of 16, while the segments stay 1 away from both edges.
    const auto row = MeterBarLayout::horizontal({.level = 1, .label = "L"}, {127, 16});
    ASSERT_EQ(row.segments.size(), 10u);
    EXPECT_NEAR(row.segments[0].rect.width(), 7.6, 1e-9);
    EXPECT_EQ(row.segments[0].rect.left(), 24);
    EXPECT_NEAR(row.segments[9].rect.right(), 127, 1e-9);
    EXPECT_EQ(row.segments[0].rect.top(), 1);
    EXPECT_EQ(row.segments[0].rect.height(), 14);
    ASSERT_TRUE(row.labelBlock);
    EXPECT_EQ(*row.labelBlock, QRectF(0, 0, 24, 16));
}

TEST(MeterBarLayout, TheVolumeLineSitsAtItsPlaceAndWarnsAboveUnity) {
    struct Case {
        double frac;
        double top;  // of the vertical bar's line, bar 100 tall with a label
        const char* colour;
    };
    // The place is held between 0 and 1, so -0.2 sits at the bottom and 1.01 at the top. The label
    // leaves 80 of the 100, and the line's own 2.5 leaves 77.5 to travel, so 0.5 lands at 38.75.
    // The colour goes by the value before it is limited, with some tolerance: 1.001 still counts
    // as unity, 1.01 warns.
    const Case cases[] = {
        {1.0, 0, "accent"}, {1.001, 0, "accent"}, {1.01, 0, "warn"}, {-0.2, 77.5, "accent"}, {0.5, 38.75, "accent"},
    };
    for (const Case& c : cases) {
        const auto bar = MeterBarLayout::vertical({.label = "L", .lineFrac = c.frac}, {12, 100});
        ASSERT_TRUE(bar.line);
        EXPECT_DOUBLE_EQ(bar.line->top(), c.top) << c.frac;
        EXPECT_EQ(bar.line->height(), 2.5);
        EXPECT_EQ(bar.lineColor, std::string(c.colour) == "warn" ? Color::fwWarn() : Color::fwAccent()) << c.frac;

        // The horizontal line is nearly white where the vertical one uses the accent colour, but
        // both share the warning colour. Dimming is reported as a separate opacity and leaves the
        // colour as it is.
        const auto row = MeterBarLayout::horizontal({.lineFrac = c.frac, .lineDimmed = true}, {102, 16});
        ASSERT_TRUE(row.line);
        EXPECT_EQ(row.line->width(), 2);
        EXPECT_EQ(row.lineOpacity, 0.35);
        EXPECT_EQ(row.lineColor, std::string(c.colour) == "warn" ? Color::fwWarn() : Color::withOpacity(Qt::white, 0.95));
    }
    EXPECT_FALSE(MeterBarLayout::vertical({}, {12, 100}).line) << "no line without a place";
}

}  // namespace
}  // namespace fw
