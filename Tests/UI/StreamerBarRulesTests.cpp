// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <limits>

#include "UI/StreamerBar/StreamerBarRules.hpp"

// The stream bar's rules without a screen.

namespace fw {
namespace {

using namespace StreamerBarRules;

// Feeds the bar's pure functions with plain values and compares what they return: which patch and
// headphone output are chosen, how a fader position becomes a gain, and how texts and the first
// window frame come out. No store or window is involved, so the tests can run in any order.
PatchEndpoint sink(std::string uid, std::optional<std::string> name = std::nullopt) {
    return PatchEndpoint{.uid = std::move(uid), .displayName = std::move(name)};
}

TEST(StreamerBarRulesTest, TheBarControlsTheSelectedPatchElseTheFirstRunningElseTheFirst) {
    using I = std::optional<std::size_t>;
    // The selection wins although patch 1 is not running. The flags count only without a
    // selection, and an empty list gives no index at all.
    EXPECT_EQ(chosenPatch(1, {true, false, true}), I(1));
    EXPECT_EQ(chosenPatch(std::nullopt, {false, true, true}), I(1));
    EXPECT_EQ(chosenPatch(std::nullopt, {false, false}), I(0));
    EXPECT_EQ(chosenPatch(std::nullopt, {}), std::nullopt);
}

TEST(StreamerBarRulesTest, TheHeadphoneIsTheStoredOutputElseTheFirstAndThePickerNeedsTwo) {
    const std::vector<PatchEndpoint> sinks{sink("FW-1"), sink("spk", "Lautsprecher"), sink("phones")};
    // The patch's own device, "FW-1", is filtered out, which leaves two outputs in their order.
    const auto hardware = hardwareSinks(sinks, "FW-1");
    ASSERT_EQ(hardware.size(), 2u);
    EXPECT_EQ(headphoneSink(hardware, "phones")->uid, "phones");
    EXPECT_EQ(headphoneSink(hardware, "")->uid, "spk");
    EXPECT_EQ(headphoneSink(hardware, "unplugged")->uid, "spk") << "a stale choice falls back";
    EXPECT_EQ(headphoneSink({}, "phones"), std::nullopt);

    // An entry shows the display name, or the uid if there is none, and the tick marks the chosen
    // one.
    EXPECT_EQ(pickerEntries(hardware, "spk"),
              (std::vector<PickerEntry>{{"spk", "✓ Lautsprecher"}, {"phones", "phones"}}));
    EXPECT_TRUE(pickerEntries({sink("spk")}, "spk").empty()) << "one output: no picker";
}

TEST(StreamerBarRulesTest, TheStreamFaderFollowsTheTaperOverTheDevicesRange) {
    struct Case {
        double fraction;
        float range;
        bool linear;
        float gain;
    };
    // The position is fraction times range, cubed up to 1 and taken as it is above: 0.25 × 2 = 0.5
    // gives 0.125, while 0.75 × 2 gives 1.5. A range of 0 or NaN counts as 1.
    const Case cases[] = {
        {0.5, 1, false, 0.125f}, {0.5, 1, true, 0.5f}, {1, 1, false, 1}, {0.75, 2, false, 1.5f},
        {0.25, 2, false, 0.125f}, {0.5, 0, false, 0.125f}, {0.5, std::numeric_limits<float>::quiet_NaN(), false, 0.125f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(streamGain(c.fraction, c.range, c.linear), c.gain, 1e-6) << c.fraction << " over " << c.range;
    // The way back is the cube root: 0.5 gives 0.7937.
    EXPECT_NEAR(streamPosition(0.5f, false), 0.7937, 1e-4);
    EXPECT_DOUBLE_EQ(streamPosition(2, false), 2);
}

TEST(StreamerBarRulesTest, TileTexts) {
    struct Case {
        double value;
        const char* percent;
        const char* decibels;
    };
    // Decibels are 20 · log10(value), so 0.3 gives -10.5. Very small values such as 0.0005 read as
    // −∞, written with a true minus sign, unlike the hyphen of the numbers.
    const Case cases[] = {
        {1.0, "100 %", "+0.0 dB"}, {0.7937, "79 %", "-2.0 dB"}, {0.5, "50 %", "-6.0 dB"}, {0, "0 %", "−∞ dB"},
        {2.0, "200 %", "+6.0 dB"}, {0.3, "30 %", "-10.5 dB"},   {0.125, "13 %", "-18.1 dB"}, {0.0005, "0 %", "−∞ dB"},
        {0.005, "1 %", "-46.0 dB"},  // half a percent rounds away from zero
    };
    for (const Case& c : cases) {
        EXPECT_EQ(percentText(c.value), c.percent) << c.value;
        EXPECT_EQ(decibelText(c.value), c.decibels) << c.value;
    }
}

TEST(StreamerBarRulesTest, ShortHeadphoneNamesAreShownInCapitalsCountedAsPeopleCountLetters) {
    EXPECT_EQ(phonesLabel(sink("x", "AirPods Pro 12")), "AIRPODS PRO 12") << "14 characters";
    EXPECT_EQ(phonesLabel(sink("x", "AirPods Pro 123")), "KOPFHÖRER") << "15 characters";
    EXPECT_EQ(phonesLabel(sink("x", "Ku\u0308chenbox 123")), "KU\u0308CHENBOX 123")
        << "a letter with a combining mark counts once";
    // The family and the thumb take 9 code points, but with the 10 before them count as 12
    // letters, within the limit of 14.
    EXPECT_EQ(phonesLabel(sink("x", "Kopfhörer 👨‍👩‍👧‍👦👍🏽")), "KOPFHÖRER 👨‍👩‍👧‍👦👍🏽") << "emoji count once each";
    EXPECT_EQ(phonesLabel(sink("usb-phones")), "USB-PHONES") << "the uid without a name";
}

TEST(StreamerBarRulesTest, TheWindowFirstStandsLowAndRightOnTheScreen) {
    // The free space is 1220 by 1000; the window stands at 85 % of the one and 90 % of the other.
    // A window wider than the screen starts at 0.
    EXPECT_EQ(defaultFrame(QSize(700, 80), QRect(0, 0, 1920, 1080)), QRect(1037, 900, 700, 80));
    EXPECT_EQ(defaultFrame(QSize(2000, 80), QRect(0, 0, 1920, 1080)).topLeft(), QPoint(0, 900)) << "within the screen";
}

}  // namespace
}  // namespace fw
