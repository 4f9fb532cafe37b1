// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/DriverStatusBadgeView.hpp"
#include "UI/Settings/SettingsTestSupport.hpp"

namespace fw {
namespace {

using DriverStatusBadgeTest = test::SettingsTest;

// The view shows the model's state once on screen, and its click asks through the program's alerts.
TEST_F(DriverStatusBadgeTest, TheInstallQuestionNamesTheFolderTheDriverGoesTo) {
    test::writeDriverBundle(home() / "Program/Resources", "1.0.0");
    DriverStatusBadgeView badge({driver, driverDevices, alerts});
    badge.show();
    test::settle();
    ASSERT_EQ(badge.model().state(), DriverInstall::DriverState::missing);
    EXPECT_EQ(badge.text(), QStringLiteral("Treiber fehlt"));
    EXPECT_TRUE(badge.isEnabled());

    alerts.answers = {1};  // "Abbrechen"
    badge.click();
    test::settle();
    ASSERT_EQ(alerts.shown.size(), 1u);
    const std::string& text = alerts.shown.front().message;
    EXPECT_NE(text.find((home() / "HAL").string()), std::string::npos) << text;
    EXPECT_EQ(text.find("/Library/"), std::string::npos) << text;
    EXPECT_TRUE(runner.commands.empty()) << "declined: nothing runs";
}

}  // namespace
}  // namespace fw
