// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>

#include "Foundation/UserDefaults.hpp"
#include "UI/Settings/AccentSwatch.hpp"
#include "UI/Settings/SettingsTestSupport.hpp"
#include "UI/Settings/VisualsSettingsTab.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

using test::settle;

// Drives one page of the settings window through clicks, key presses and direct writes to the user
// defaults, then compares what is stored with what the page shows. Access to the page goes through
// tab(), which first brings it to the front and settles, so open() has to come before it. Some
// starting values are stored before open(), so that the page has to cope with them from the start.
class VisualsSettingsTest : public test::SettingsTest {
protected:
    VisualsSettingsTab& tab() {
        window->tabs().setCurrentIndex(1);
        settle();
        return window->visuals();
    }
    std::vector<bool> selection() {
        std::vector<bool> result;
        for (const AccentSwatch* swatch : tab().swatches()) result.push_back(swatch->isSelected());
        return result;
    }
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(VisualsSettingsTest, ASwatchSetsTheAccentEverywhereAndTheResetPutsTheDefaultBack) {
    open();
    // The default accent matches none of the six swatches, so nothing is marked.
    EXPECT_EQ(selection(), std::vector<bool>(6, false));
    EXPECT_FALSE(tab().resetButton().isVisible());
    EXPECT_EQ(tab().gapValue().text(), QStringLiteral("32 pt"));

    QTest::mouseClick(tab().swatches().at(1), Qt::LeftButton);  // "Blau"
    settle();
    EXPECT_EQ(defaults.stringValue("brandAccentHex"), "#3B82F6");
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false, false, false, false}));
    EXPECT_TRUE(tab().resetButton().isVisible());
    EXPECT_EQ(Color::fwAccent(), QColor(0x3B, 0x82, 0xF6));
    test::saveScreenshot(*window, "settings-visuals");

    tab().resetButton().click();
    settle();
    EXPECT_EQ(defaults.stringValue("brandAccentHex"), "#9D7BFF");
    EXPECT_FALSE(tab().resetButton().isVisible());
}

TEST_F(VisualsSettingsTest, AFreeColourIsStoredAsHexAndAnUnreadableOneOffersTheReset) {
    defaults.set("brandAccentHex", std::string("lila"));
    open();
    EXPECT_EQ(selection(), std::vector<bool>(6, false));
    // The reset depends on the stored text differing from the default, not on a swatch being
    // marked: "lila" marks none.
    EXPECT_TRUE(tab().resetButton().isVisible());

    tab().pickColor(QColor(Qt::red));
    settle();
    EXPECT_EQ(defaults.stringValue("brandAccentHex"), "#FF0000");

    // Written past the page, which has to notice the change in the store by itself.
    defaults.set("brandAccentHex", std::string("#3b82f6"));
    settle();
    EXPECT_EQ(selection(), (std::vector<bool>{false, true, false, false, false, false})) << "compared upper-cased";
}

TEST_F(VisualsSettingsTest, TheGapSliderShowsAStoredValueWithinItsRangeAndStoresItsSteps) {
    defaults.set("graphGridGapV1", 200.0);
    open();
    // 200 lies above the slider's maximum of 128, so only the display is clamped.
    EXPECT_EQ(tab().gapSlider().value(), tab().gapSlider().maximum());
    EXPECT_EQ(tab().gapValue().text(), QStringLiteral("128 pt"));
    EXPECT_EQ(defaults.doubleValue("graphGridGapV1"), 200.0) << "left until the slider moves";

    tab().gapSlider().setFocus();
    QTest::keyClick(&tab().gapSlider(), Qt::Key_Home);
    // Read without settling, because the key press itself must store the value. Home gives the
    // minimum, 24, and one step to the right adds 4.
    EXPECT_EQ(defaults.doubleValue("graphGridGapV1"), 24.0);
    QTest::keyClick(&tab().gapSlider(), Qt::Key_Right);
    EXPECT_EQ(defaults.doubleValue("graphGridGapV1"), 28.0);
    settle();
    EXPECT_EQ(tab().gapValue().text(), QStringLiteral("28 pt"));
}

}  // namespace
}  // namespace fw
