// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/GraphWindow/DriverStatusBadge.hpp"
#include "UI/Settings/SettingsTestSupport.hpp"

namespace fw {
namespace {

using DriverStatusBadgeTest = test::SettingsTest;

TEST_F(DriverStatusBadgeTest, TheInstallQuestionNamesTheFolderTheDriverGoesTo) {
    test::writeDriverBundle(home() / "Program/Resources", "1.0.0");
    DriverStatusBadge badge({devices, driver, driverDevices, alerts});
    badge.show();
    test::settle();
    ASSERT_EQ(badge.state(), DriverInstall::DriverState::missing);

    badge.click();
    test::settle();
    ASSERT_NE(badge.question(), nullptr);
    const QString text = badge.question()->informativeText();
    EXPECT_TRUE(text.contains(QString::fromStdString((home() / "HAL").string()))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("/Library/"))) << text.toStdString();
}

}  // namespace
}  // namespace fw
