// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/PatchModel/LevelModel.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/SceneKit/GraphTesting.hpp"
#include "UI/SceneKit/Lanes/LaneFoot.hpp"
#include "UI/SceneKit/Lanes/LaneNames.hpp"

namespace fw {
namespace {

// Checks the rules behind a lane's name and its foot: shown texts, meter levels, the gain for a
// fader position, removal, and where the parts are placed. Names are trimmed before the empty
// check, so blanks alone give the default, and upper-casing must handle letters that grow, ß
// becoming SS. Pairs count from 0 but are shown from 1, and pair p covers channels 2p+1 and 2p+2,
// so pair 3 reads 7 & 8.
TEST(LaneNamesTest, CustomNamesUpperCasedElseNumberedDefaults) {
    struct Case {
        std::string custom;
        int pair;
        const char* shown;
    };
    for (const Case& c :
         {Case{"", 0, "STREAM-MIX"}, Case{"", 3, "SPUR 4"}, Case{"  Podcast Gäste ", 1, "PODCAST GÄSTE"},
          Case{"Straße", 2, "STRASSE"}, Case{"   ", 0, "STREAM-MIX"}, Case{"\tMusik\n", 0, "MUSIK"}}) {
        EXPECT_EQ(LaneNames::displayName(c.custom, c.pair), c.shown) << c.custom;
    }
    EXPECT_EQ(LaneNames::destinationText(0), "→ OBS · KANAL 1 & 2");
    EXPECT_EQ(LaneNames::destinationText(1), "→ DAW · KANAL 3 & 4");
    EXPECT_EQ(LaneNames::destinationText(3), "→ DAW · KANAL 7 & 8");
    EXPECT_EQ(LaneNames::numberText(0), "SPUR 1");
}

TEST(LaneFootTest, LayoutLevelsGainAndRemoval) {
    using LaneFoot::Layout;
    EXPECT_EQ(LaneFoot::layout(GraphCardDensity::minimal, true), Layout::minimal);
    EXPECT_EQ(LaneFoot::layout(GraphCardDensity::full, false), Layout::bottomMeter);
    EXPECT_EQ(LaneFoot::layout(GraphCardDensity::full, true), Layout::trailingMeter);

    LevelModel levels;
    levels.update({}, {}, 0, {{"FW-X", {0.1f, 0.2f, 0.5f, 1.0f, 0.25f}}}, {});
    // Pair p reads the levels at 2p and 2p+1, here 0.5 and 1.0. A half-filled pair or an unknown
    // device gives zeros.
    EXPECT_EQ(LaneFoot::pairLevels(levels, "FW-X", 1), (std::vector<float>{LevelModel::snap(0.5f), 1.0f}));
    EXPECT_EQ(LaneFoot::pairLevels(levels, "FW-X", 2), (std::vector<float>{0, 0}));  // only one channel of it
    EXPECT_EQ(LaneFoot::pairLevels(levels, "FW-Y", 0), (std::vector<float>{0, 0}));

    // The position is multiplied by the range and cubed below unity: 0.5 × 1 gives 0.125, while
    // 0.5 × 2 lands on 1. lineFraction goes the other way.
    EXPECT_FLOAT_EQ(LaneFoot::gain(0.5, 1), 0.125f);
    EXPECT_FLOAT_EQ(LaneFoot::gain(0.5, 2), 1.0f);  // unity at half height of a 2× range
    EXPECT_FLOAT_EQ(LaneFoot::gain(1.0, 2), 2.0f);
    EXPECT_DOUBLE_EQ(LaneFoot::lineFraction(1.0f, 2), 0.5);
    UserDefaults::standard().set("gainTaperLinear", PlistValue(true));
    EXPECT_FLOAT_EQ(LaneFoot::gain(0.5, 1), 0.5f);

    // Only the last lane goes, never lane 0.
    EXPECT_FALSE(LaneFoot::canRemove(0, 1));
    EXPECT_FALSE(LaneFoot::canRemove(1, 3));
    EXPECT_TRUE(LaneFoot::canRemove(2, 3));
    const auto menu = LaneFoot::menu(true, false);
    ASSERT_EQ(menu.size(), 3u);
    EXPECT_EQ(menu[0].title, "Umbenennen …");
    EXPECT_EQ(menu[1].title, "Ton an");
    EXPECT_EQ(LaneFoot::menu(false, true).back().title, "Dado entfernen");
}

TEST(LaneFootTest, PartsOfTheThreeLayouts) {
    LaneFoot::Input in;
    in.size = {360, 175};
    in.nameHeight = 18;
    in.destinationHeight = 12;
    in.percent = {60, 32};
    in.decibels = {40, 12};
    in.hasSettings = true;
    in.layout = LaneFoot::Layout::bottomMeter;
    auto parts = LaneFoot::place(in);
    // 16 + 18 + 4 + 12 + 12 + 45 (controls) + 12 + 36 + 12 = 167, centred in 175.
    EXPECT_EQ(parts.name, (GraphRect{36, 20, 288, 18}));
    // The 8 left over are halved, so the content starts at 4 and the name at 4 + 16 = 20. The
    // meter follows at 123 and ends at 159, 16 above the bottom.
    EXPECT_EQ(parts.meter, (GraphRect{16, 123, 328, 36}));
    EXPECT_EQ(parts.power.width, 34);
    ASSERT_TRUE(parts.settings);
    EXPECT_EQ(parts.percent.maxX(), parts.decibels.maxX());  // right-aligned readouts
    EXPECT_EQ(parts.close, (GraphRect{326, 8, 26, 26}));

    in.layout = LaneFoot::Layout::trailingMeter;
    parts = LaneFoot::place(in);
    // 12 from the right edge, 360 - 12 - 38 = 310, and 12 from top and bottom, 175 - 24 = 151. The
    // name centres in what is left of it.
    EXPECT_EQ(parts.meter, (GraphRect{310, 12, 38, 151}));
    EXPECT_EQ(parts.name.width, 310 - 72);

    in.layout = LaneFoot::Layout::minimal;
    in.size = {260, 120};
    in.percent = {45, 24};
    parts = LaneFoot::place(in);
    // The margin shrinks to 10: 260 - 10 - 38 = 212. The settings button is dropped although
    // hasSettings is still true.
    EXPECT_EQ(parts.meter, (GraphRect{212, 10, 38, 100}));
    EXPECT_EQ(parts.divider, (GraphRect{211, 0, 1, 120}));
    EXPECT_EQ(parts.power.width, 26);
    EXPECT_FALSE(parts.settings);
}

}  // namespace
}  // namespace fw
