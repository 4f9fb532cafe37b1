// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "App/PatchModel/CuratedFilter.hpp"
#include "AudioUnits/AUParameterTree.hpp"
#include "Support/AudioUnits/EditableUnit.hpp"
#include "UI/EffectEditors/EffectEditorRules.hpp"

namespace fw {
namespace {

namespace Rules = EffectEditorRules;
using test::EditableUnit;
using test::parameterInfo;
using Size = AUViewController::Size;

TEST(EffectEditorRules, ParameterSlidersShowTwoDecimalsAndSpanTheRange) {
    EXPECT_EQ(Rules::parameterValueText(-6, std::string("dB")), "-6.00 dB");
    // A missing unit and an empty one both give the bare number, without a trailing space.
    EXPECT_EQ(Rules::parameterValueText(0.5f, std::nullopt), "0.50");
    EXPECT_EQ(Rules::parameterValueText(24, std::string()), "24.00");
    EXPECT_EQ(Rules::parameterValueText(1234.567f, std::string("Hz")), "1234.57 Hz");

    struct Case {
        float min, max, value;
        int position;
    };
    // The position is the value's share of the range: −36 lies 60 above −96 in a span of 120, so
    // half the steps. A value beyond the maximum stops at the last step. An empty range, where the
    // share would divide by zero, and NaN both give 0.
    const std::vector<Case> cases{
        {-96, 24, -96, 0}, {-96, 24, 24, Rules::sliderSteps}, {-96, 24, -36, Rules::sliderSteps / 2},
        {-96, 24, 99, Rules::sliderSteps}, {0, 0, 0, 0}, {0, 1, NAN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Rules::sliderPosition(c.value, c.min, c.max), c.position) << c.value;
    // The way back from position to value: the last step and step 0 must hit the ends of the range
    // exactly, while a step in between may carry a rounding error.
    EXPECT_EQ(Rules::sliderValue(Rules::sliderSteps, -96, 24), 24.0f);
    EXPECT_EQ(Rules::sliderValue(0, 20, 20000), 20.0f);
    EXPECT_NEAR(Rules::sliderValue(Rules::sliderSteps / 4, 0, 100), 25.0f, 1e-4);

    // One parameter for each kind of range: a real one, one with equal ends and one with its
    // minimum above its maximum. Only the first leaves a slider anything to move over.
    EditableUnit unit({fourCC("aufx"), fourCC("edit"), fourCC("Test")},
                      {parameterInfo(0, "Gain", -96, 24, "dB"), parameterInfo(1, "Flat", 0, 0),
                       parameterInfo(2, "Inverted", 5, 1)});
    const auto& parameters = unit.parameterTree()->allParameters();
    EXPECT_TRUE(Rules::hasSlider(*parameters[0]));
    EXPECT_FALSE(Rules::hasSlider(*parameters[1]));
    EXPECT_FALSE(Rules::hasSlider(*parameters[2]));
}

TEST(EffectEditorRules, SizesHostedViewsAndEditorWindows) {
    struct Case {
        Size preferred, fitting;
        std::optional<double> fixed;
        Size content;
        double frameHeight, desiredWidth;
    };
    // Each axis of the content falls back by itself, from the preferred to the fitting size and
    // then to 320×240: no width but 1000 high, with 400×30 fitting, gives 400×1000. The frame
    // takes a fixed height as given and otherwise keeps the content's height within 140 to 760, so
    // 60 becomes 140 and 900 becomes 760. The desired width is the content's, but at least 620.
    const std::vector<Case> cases{
        {{0, 0}, {0, 0}, std::nullopt, {320, 240}, 240, 620},
        {{0, 0}, {0, 0}, 300.0, {320, 240}, 300, 620},
        {{1000, 900}, {0, 0}, std::nullopt, {1000, 900}, 760, 1000},
        {{500, 100}, {0, 0}, 300.0, {500, 100}, 300, 620},
        {{0, 1000}, {400, 30}, std::nullopt, {400, 1000}, 760, 620},
        {{0, 0}, {700, 60}, std::nullopt, {700, 60}, 140, 700},
    };
    for (const auto& c : cases) {
        const auto sizes = Rules::hostedSize(c.preferred, c.fitting, c.fixed);
        EXPECT_EQ(sizes.content, c.content) << c.preferred.width << "×" << c.preferred.height;
        EXPECT_EQ(sizes.frameHeight, c.frameHeight) << c.preferred.width << "×" << c.preferred.height;
        EXPECT_EQ(sizes.desiredWidth, c.desiredWidth) << c.preferred.width << "×" << c.preferred.height;
    }
    // A size that is there is used unchanged. Without one the second argument decides: 150 gives
    // 380×300 and 250 gives no size.
    EXPECT_EQ(Rules::editorWindowSize({500, 300}, 100), (Size{500, 300}));
    EXPECT_EQ(Rules::editorWindowSize({0, 0}, 150), (Size{380, 300}));
    EXPECT_EQ(Rules::editorWindowSize({0, 0}, 250), std::nullopt);
}

TEST(EffectEditorRules, DrawerRowsGoToTwoLinesWhenNarrow) {
    // The limits are inclusive, 308 with the flag and 242 without it, so the flag costs a row 66
    // points.
    EXPECT_TRUE(Rules::drawerRowFitsOneLine(600, true));
    EXPECT_TRUE(Rules::drawerRowFitsOneLine(308, true));
    EXPECT_FALSE(Rules::drawerRowFitsOneLine(307, true));
    EXPECT_TRUE(Rules::drawerRowFitsOneLine(242, false));
    EXPECT_FALSE(Rules::drawerRowFitsOneLine(241, false));
}

CuratedFilter reverbFilter() {
    CuratedFilter filter{};
    filter.id = "fw.test";
    filter.macro.label = "Raum";
    // The knob's 0 to 1 covers 0 to 50 at address 0, while address 1 gets the same value at each
    // position. Address 9 is there for the test of a parameter that the unit lacks.
    filter.macro.apply = [](double x) {
        return CuratedFilter::ParameterValues{{0, static_cast<AUValue>(x * 50)}, {1, 1.0f}, {9, 2.0f}};
    };
    filter.macro.readAddress = 0;
    // The inverse of apply for address 0. The clamp matters because the unit's parameter reaches
    // 100: a value of 80 would give 1.6 and is held at 1.
    filter.macro.readBack = [](AUValue value) { return std::clamp(static_cast<double>(value) / 50, 0.0, 1.0); };
    filter.macro.display = [](double x) { return std::to_string(static_cast<int>(std::lround(x * 100))) + " %"; };
    return filter;
}

TEST(EffectEditorRules, CuratedKnobDrivesAndReadsBackItsUnit) {
    const CuratedFilter filter = reverbFilter();
    EditableUnit unit({fourCC("aufx"), fourCC("mrev"), fourCC("appl")},
                      {parameterInfo(0, "Mix", 0, 100), parameterInfo(1, "Size", 0, 1)});
    // With the filter's factor of 50, 12.5 reads back as 0.25, and 80 lies past the knob's end.
    const std::vector<std::pair<AUValue, double>> readBacks{{12.5f, 0.25}, {80, 1}, {0, 0}};
    for (const auto& [value, position] : readBacks) {
        unit.parameterTree()->parameterWithAddress(0)->setValue(value);
        EXPECT_EQ(Rules::readBackMacro(filter, unit), position) << value;
    }
    // Address 9 is not the unit's; the others are still written.
    Rules::applyMacro(filter, unit, 0.5);
    EXPECT_EQ(unit.parameterTree()->parameterWithAddress(0)->value(), 25);
    EXPECT_EQ(unit.parameterTree()->parameterWithAddress(1)->value(), 1);

    // Without the read-back parameter or without any parameters nothing is read back (the knob stays where
    // it is) and the knob writes what it can.
    EditableUnit bare;
    EXPECT_EQ(Rules::readBackMacro(filter, bare), std::nullopt);
    // There is nothing to write to; the call just has to return.
    Rules::applyMacro(filter, bare, 0.7);
    // This unit has a parameter, but not the one at the read-back address 0.
    EditableUnit other({fourCC("aufx"), fourCC("mrev"), fourCC("appl")}, {parameterInfo(1, "Size", 0, 1)});
    EXPECT_EQ(Rules::readBackMacro(filter, other), std::nullopt);
}

TEST(EffectEditorRules, PresetMenuShowsOnlySectionsWithEntries) {
    // No factory presets, no saved names and a component without templates: all three sections
    // stay empty.
    EditableUnit foreign;
    auto menu = Rules::presetMenu(foreign, {});
    EXPECT_TRUE(menu.vorlagen.empty() && menu.factoryPresets.empty() && menu.userPresets.empty());

    // The templates follow from the component's codes, the factory presets come from the unit, and
    // the user's names are passed in by the caller.
    EditableUnit limiter({fourCC("aufx"), fourCC("lmtr"), fourCC("appl")});
    limiter.factory = {{0, "Sanft"}, {3, "Hart"}};
    menu = Rules::presetMenu(limiter, {"Mein Deckel"});
    EXPECT_EQ(menu.vorlagen.size(), 2u);
    EXPECT_EQ(menu.factoryPresets, limiter.factory);
    EXPECT_EQ(menu.userPresets, std::vector<std::string>{"Mein Deckel"});

    // Whitespace goes from both ends, line breaks included. A name with nothing left gives no
    // value, so that no preset is saved without a name.
    EXPECT_EQ(Rules::presetNameToSave("  Vocal \n"), "Vocal");
    EXPECT_EQ(Rules::presetNameToSave("   "), std::nullopt);
    EXPECT_EQ(Rules::presetNameToSave(""), std::nullopt);
}

TEST(EffectEditorRules, ABHoldBypassesOncePerPressAndNeverStaysStuck) {
    // Declared outside the block so that it outlives the hold, whose destructor still calls back
    // into it.
    std::vector<bool> calls;
    {
        Rules::ABHold hold([&](bool held) { calls.push_back(held); });
        hold.press();
        hold.press();  // further moves of the same press
        hold.release();
        // A release without a press before it reports nothing, so calls come in pairs of true and
        // false.
        hold.release();
        EXPECT_EQ(calls, (std::vector<bool>{true, false}));
        // Left without a release on purpose: the final false in the list can come only from the
        // destructor, which ends the bypass.
        hold.press();
    }  // the editor goes away while the button is held
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
}

}  // namespace
}  // namespace fw
