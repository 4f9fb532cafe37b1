// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "UI/Support/UITest.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Checks the theme's colours: how colour texts are parsed, how the accent follows its stored
// setting, and the values of fixed colours, the meter gradient and the card tints. Most checks
// compare the text made here, upper-case #RRGGBB or "none" for an empty optional. That text leaves
// out the alpha, so translucent colours have their alpha checked separately. The accent test
// writes to the shared UserDefaults::standard().
std::string hexOf(const std::optional<QColor>& color) {
    return color ? color->name(QColor::HexRgb).toUpper().toStdString() : "none";
}

TEST(Palette, ColourTextsParseAsTheSettingsWriteThem) {
    // Spaces and tabs around the text are dropped but a line break is not, and three digits are
    // doubled, abc to AABBCC. One leading # is optional; other lengths, including eight digits
    // with alpha, give no colour.
    const std::pair<std::string, std::string> cases[] = {
        {"#9D7BFF", "#9D7BFF"}, {"9D7BFF", "#9D7BFF"},   {" #3fb268\t", "#3FB268"}, {"abc", "#AABBCC"},
        {"#ABCDE", "none"},     {"#ABCDEF12", "none"},   {"##ABCDEF", "none"},      {"#ABCDEG", "none"},
        {"", "none"},           {"#", "none"},           {"\n#ABCDEF", "none"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(hexOf(Color::fwColor(text)), expected) << '"' << text << '"';
}

TEST(Palette, TheAccentFollowsTheSettingAndFallsBackToTheDefault) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "#9D7BFF"}, {" #3fb268\t", "#3FB268"}, {"abc", "#AABBCC"}, {"#12345", "#9D7BFF"}, {"", "#9D7BFF"},
    };
    for (const auto& [stored, expected] : cases) {
        // An absent setting is its own case, so the key has to be removed rather than set to an
        // empty text. The accent is read again on each pass and must follow at once.
        if (stored)
            UserDefaults::standard().set(Color::accentKey, *stored);
        else
            UserDefaults::standard().remove(Color::accentKey);
        EXPECT_EQ(hexOf(Color::fwAccent()), expected) << stored.value_or("(absent)");
    }
}

TEST(Palette, FixedColoursAndThemeGroupsHaveTheirValues) {
    EXPECT_EQ(hexOf(Color::fwStage()), "#0B0B0E");
    EXPECT_EQ(hexOf(Color::fwInk()), hexOf(Color::fwStage()));
    EXPECT_EQ(hexOf(Color::fwCell()), hexOf(Color::fwInk2()));
    EXPECT_EQ(hexOf(Color::fwBlue()), "#4C8DFF");
    EXPECT_EQ(hexOf(GraphUITheme::Drawer::effectBorder()), "#2E2E33");
    EXPECT_EQ(hexOf(GraphUITheme::ViewModeSwitch::background()), hexOf(QColor::fromRgbF(0.16f, 0.16f, 0.18f)));
    EXPECT_NEAR(GraphUITheme::ViewModeSwitch::border().alphaF(), 0.07, 0.005);

    const QColor teal = themeColor(DeviceThemeColor::teal);
    // Rounding a channel to eight bits shifts it by at most 1/510, about 0.002, which the
    // tolerance covers.
    EXPECT_NEAR(teal.redF(), 0.18, 0.003);
    EXPECT_NEAR(teal.greenF(), 0.82, 0.003);
    EXPECT_NEAR(teal.blueF(), 0.69, 0.003);
    EXPECT_EQ(teal.alphaF(), 1.0f);
}

TEST(Palette, TheMeterGradientIsGreenYellowRedAtItsStops) {
    const QLinearGradient gradient = ampelGradient({0, 0}, {1, 0});
    EXPECT_EQ(gradient.coordinateMode(), QGradient::ObjectBoundingMode);
    // Equal colours at 0 and 0.62, and at 0.94 and 1, keep both ends flat; blending happens only
    // in between.
    const QGradientStops expected = {
        {0.0, Color::fwRun()}, {0.62, Color::fwRun()}, {0.78, Color::fwWarn()}, {0.94, Color::fwAlert()}, {1.0, Color::fwAlert()}};
    EXPECT_EQ(gradient.stops(), expected);
}

TEST(Palette, CardTintsByExactKey) {
    ASSERT_EQ(CardTint::options().size(), 9u);
    // Pins the order of the options as well as their content.
    EXPECT_EQ(CardTint::options()[6].key, "steel");
    EXPECT_EQ(CardTint::options()[6].label, "Stahlblau");
    // Keys are case-sensitive: "Gray" finds nothing, while "gray" below does.
    for (const std::optional<std::string>& key : {std::optional<std::string>(), std::optional<std::string>(""),
                                                 std::optional<std::string>("Gray"), std::optional<std::string>("blue")})
        EXPECT_FALSE(CardTint::color(key)) << key.value_or("(none)");
    const auto gold = CardTint::color("gold");
    ASSERT_TRUE(gold);
    EXPECT_EQ(hexOf(gold), "#C2A878");
    EXPECT_NEAR(gold->alphaF(), 0.85, 0.005);
    // Compares whole colours, alpha included, unlike hexOf.
    EXPECT_EQ(CardTint::color("gray"), CardTint::neutralGray());
    EXPECT_EQ(CardTint::color("red"), CardTint::micRed());
    EXPECT_NEAR(CardTint::neutralGray().alphaF(), 0.32, 0.005);
}

}  // namespace
}  // namespace fw
