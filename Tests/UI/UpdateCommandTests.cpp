// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <QAbstractButton>
#include <QAction>
#include <QMessageBox>

#include "Foundation/MainBundle.hpp"
#include "UI/Shell/CheckForUpdatesCommand.hpp"
#include "UI/Shell/PackageUpdater.hpp"
#include "UI/Support/UITest.hpp"

namespace fw {
namespace {

// Checks that an action bound to CheckForUpdatesCommand is enabled only while its updater can
// check, and that triggering it starts a check. One test drives a hand-written updater that counts
// checks and announces changes of its state; the other uses PackageUpdater, whose open message box
// keeps the action disabled until it is closed.
class FakeUpdater final : public Updater {
public:
    bool canCheck = false;
    int checks = 0;
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { ++checks; }
    // Stores the value before announcing it, so a listener that asks canCheckForUpdates() already
    // gets the new answer.
    void set(bool value) {
        canCheck = value;
        canCheckForUpdatesChanged(value);
    }
};

class UpdateCommandTest : public test::UITest {};

TEST_F(UpdateCommandTest, TheCommandFollowsWhetherTheUpdaterCanCheckAndStartsOneCheck) {
    FakeUpdater updater;
    QAction action(QStringLiteral("Nach Updates suchen …"));
    CheckForUpdatesCommand command(action, updater);
    EXPECT_FALSE(action.isEnabled()) << "greyed until the updater can check";

    updater.set(true);
    EXPECT_TRUE(action.isEnabled());
    action.trigger();
    EXPECT_EQ(updater.checks, 1);

    updater.set(false);
    EXPECT_FALSE(action.isEnabled());
    // A disabled QAction ignores trigger(), so the count stays at 1.
    action.trigger();
    EXPECT_EQ(updater.checks, 1);
}

TEST_F(UpdateCommandTest, ThePackageUpdaterTellsHowToUpdateAndIsReadyAgainWhenClosed) {
    // Set before the check starts, so the box's text has a known version to match.
    MainBundle::overrideInfoForTesting(PlistDictionary{{"CFBundleShortVersionString", std::string("0.4.2")}});
    PackageUpdater updater;
    QAction action;
    CheckForUpdatesCommand command(action, updater);
    EXPECT_TRUE(action.isEnabled());

    action.trigger();
    test::settle();
    ASSERT_TRUE(updater.box());
    EXPECT_TRUE(updater.box()->informativeText().contains(QStringLiteral("Version 0.4.2")));
    // A package file no source offers: a new version is installed from its file, not by "apt upgrade".
    EXPECT_TRUE(updater.box()->informativeText().contains(QStringLiteral("sudo apt install ./ferrowave_")));
    EXPECT_FALSE(action.isEnabled()) << "one check at a time";

    updater.box()->buttons().front()->click();
    // Lets the work that follows the click finish; only then is the box expected gone and the
    // action enabled again.
    test::settle();
    EXPECT_FALSE(updater.box());
    EXPECT_TRUE(action.isEnabled());
}

}  // namespace
}  // namespace fw
