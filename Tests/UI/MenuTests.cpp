// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>

#include "UI/Menus/DeviceColorMenuButton.hpp"
#include "UI/Menus/NativeDeviceIconContextMenu.hpp"
#include "UI/Menus/TintAndIconMenus.hpp"
#include "UI/Support/UITest.hpp"

namespace fw {
namespace {

// Reduces the entries to their titles, where the tick mark is part of the text, so one comparison
// covers order, wording and marking.
std::vector<std::string> titles(const std::vector<ChoiceMenuEntry>& entries) {
    std::vector<std::string> list;
    for (const auto& e : entries) list.push_back(e.title);
    return list;
}

TEST(TintAndIconMenus, OneEntryIsMarkedAtMostAndChoicesReportTheirKeys) {
    EXPECT_EQ(titles(tintMenuEntries(std::nullopt)),
              (std::vector<std::string>{"✓ Automatisch", "Grau", "Rot", "Kupfer", "Petrol", "Violett", "Oliv",
                                        "Stahlblau", "Beere", "Gold"}));
    // Entry 0 is the automatic choice and loses its mark once a colour is set. A key that matches
    // no entry marks nothing and does not fall back to "Automatisch".
    const auto steel = tintMenuEntries("steel");
    EXPECT_EQ(steel[0].title, "Automatisch");
    EXPECT_EQ(steel[7].title, "✓ Stahlblau");
    EXPECT_EQ(std::count_if(steel.begin(), steel.end(), [](const auto& e) { return e.title.starts_with("✓"); }), 1);
    const auto unknown = tintMenuEntries("mauve");
    EXPECT_EQ(std::count_if(unknown.begin(), unknown.end(), [](const auto& e) { return e.title.starts_with("✓"); }), 0);

    const auto icons = iconMenuEntries("mic.fill");
    // Asserted, not just expected, because the next lines index into the list.
    ASSERT_EQ(icons.size(), 17u);
    EXPECT_EQ(icons[2].title, "✓ Mikrofon");
    EXPECT_EQ(icons[2].symbol, "mic.fill");

    QMenu menu;
    std::vector<std::optional<std::string>> chosen;
    // Both menus append to the same QMenu and report into one list, so the order of the keys shows
    // which entry fired.
    addTintMenuItems(menu, std::nullopt, [&](const auto& key) { chosen.push_back(key); });
    addIconMenuItems(menu, "mic.fill", [&](const auto& key) { chosen.push_back(key); });
    // The current tint reads "✓ Automatisch" and so does not match the plain text. The match comes
    // from the icon entries added behind the tints, which is why "copper" is reported before the
    // empty key.
    for (QAction* action : menu.actions())
        if (action->text() == QStringLiteral("Kupfer") || action->text() == QStringLiteral("Automatisch"))
            action->trigger();
    EXPECT_EQ(chosen, (std::vector<std::optional<std::string>>{"copper", std::nullopt}));
}

class PatchIconMenuTest : public test::UITest {
protected:
    // These fields stand before the host because its callbacks read and write them through this.
    // Members are destroyed in reverse order, so the host goes first and its callbacks never
    // outlive the values.
    std::string icon = "waveform";
    std::string colour = "gold";
    int primaryClicks = 0;
    NativeDeviceIconContextMenu host{{[this] { return icon; }, [this](const std::string& v) { icon = v; }},
                                     {[this] { return colour; }, [this](const std::string& v) { colour = v; }},
                                     [this] { ++primaryClicks; }};
};

TEST_F(PatchIconMenuTest, ALeftClickSelectsARightClickOffersColoursAndSymbols) {
    host.resize(40, 40);
    host.show();
    // Lets Qt process the show before the clicks are sent.
    test::settle();
    QTest::mouseClick(&host, Qt::LeftButton);
    EXPECT_EQ(primaryClicks, 1);
    EXPECT_FALSE(host.openMenu()) << "a left click never opens the menu";
    QTest::mouseClick(&host, Qt::RightButton);
    // The count stays at 1, so a right click does not also select.
    EXPECT_EQ(primaryClicks, 1);
    ASSERT_TRUE(host.openMenu());
    test::settle();
    EXPECT_TRUE(host.openMenu()->isVisible());
    host.openMenu()->close();
}

TEST_F(PatchIconMenuTest, ASwatchWritesItsColourAndClosesTheMenuASymbolItsName) {
    auto menu = host.makeMenu();
    // findChildren() searches the whole tree below the menu, so the swatches need not be its
    // direct children. Their order decides what the indices below mean.
    const auto swatches = menu->findChildren<DeviceColorMenuButton*>();
    ASSERT_EQ(swatches.size(), 10);
    EXPECT_EQ(swatches[4]->objectName(), QStringLiteral("gold"));
    // Five buttons 30 wide at a step of 37 put the fifth at 10 + 4 * 37 = 158. The lower row
    // starts again at 10.
    EXPECT_EQ(swatches[4]->geometry(), QRect(158, 5, 30, 28)) << "the fifth of the upper row";
    EXPECT_EQ(swatches[5]->geometry(), QRect(10, 37, 30, 28)) << "orange starts the lower row";

    // popup() returns at once, unlike exec(), so the test can go on to click.
    menu->popup(QPoint(0, 0));
    test::settle();
    swatches[4]->click();  // the current colour: written again
    EXPECT_EQ(colour, "gold");
    // Events are processed before the check, since the menu need not be hidden by the time click()
    // returns.
    test::settle();
    EXPECT_FALSE(menu->isVisible());
    // Closing hides the menu but does not delete it, so the swatch still works and writes its key.
    swatches[1]->click();
    EXPECT_EQ(colour, "violet");

    QMenu* symbols = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu()) symbols = action->menu();
    ASSERT_TRUE(symbols);
    QAction* star = nullptr;
    for (QAction* item : symbols->actions()) {
        // The item's data holds the symbol's name and its text the visible title. The check mark
        // follows the data, and the choice below writes "star.fill", not "Stern".
        EXPECT_EQ(item->isChecked(), item->data().toString() == QStringLiteral("waveform"));
        if (item->text() == QStringLiteral("Stern")) star = item;
    }
    ASSERT_TRUE(star);
    star->trigger();
    EXPECT_EQ(icon, "star.fill");
}

}  // namespace
}  // namespace fw
