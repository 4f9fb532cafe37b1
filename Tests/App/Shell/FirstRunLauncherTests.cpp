// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <fstream>

#include "App/Shell/FirstRunLauncher.hpp"
#include "App/Shell/WhatsNew.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

// Checks what the launcher puts in front of the user after the main content appears, and when.
// Each test sets the stored keys and writes note files, then run() starts a launcher with
// recording callbacks and moves virtual time on. The keys live in the process-wide settings, so
// they are cleared before each test, and the notes folder is removed afterwards.
class FirstRunLauncherTest : public ::testing::Test {
protected:
    FirstRunLauncherTest() {
        std::filesystem::create_directories(notes);
        defaults.remove(onboardingShownKey);
        defaults.remove(WhatsNew::shownVersionKey);
    }
    ~FirstRunLauncherTest() override { std::filesystem::remove_all(notes); }

    /// What was put in front of the user, with the virtual time it happened at.
    std::vector<std::pair<std::string, double>> run(double seconds) {
        const MonoTime start = Clock::now();
        std::vector<std::pair<std::string, double>> shown;
        const auto note = [&](const char* what) {
            // `what` is copied because it is a parameter that is gone once note() returns, long
            // before the callback runs. `shown` is taken by reference and outlives the launcher,
            // which is local to run().
            return [&shown, what, start] { shown.emplace_back(what, toSeconds(Clock::now() - start)); };
        };
        FirstRunLauncher launcher({note("onboarding"), note("whatsNew"), note("driver")});
        launcher.mainContentAppeared(defaults, WhatsNew::noteURLs(notes));
        VirtualTime::advance(fromSeconds(seconds));
        return shown;
    }

    const std::filesystem::path notes = test::testHome() / "launcher-notes";
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(FirstRunLauncherTest, TheFirstRunOpensTheOnboardingAndMarksTheShippedNotesAsSeen) {
    std::ofstream(notes / "2.0.de.md") << "## Neu\n";
    const auto shown = run(2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "onboarding");
    EXPECT_NEAR(shown[0].second, 0.6, 1e-6);
    EXPECT_EQ(defaults.stringValue(WhatsNew::shownVersionKey), "2.0");

    // Both the note file and the version stored by the first run must go; the old "2.0" would
    // otherwise look like something the second run recorded.
    std::filesystem::remove(notes / "2.0.de.md");
    defaults.remove(WhatsNew::shownVersionKey);
    EXPECT_EQ(run(2).size(), 1u);
    EXPECT_FALSE(defaults.stringValue(WhatsNew::shownVersionKey)) << "no notes, nothing recorded";
}

TEST_F(FirstRunLauncherTest, ALaterRunShowsNewNotesBeforeTheDriverOffer) {
    defaults.set(onboardingShownKey, true);
    std::ofstream(notes / "2.1.de.md") << "## Neu\n";
    // The stored 2.0 differs from the shipped 2.1, so the notes are due; they come at 0.8 s and
    // the driver offer at 1.0 s, both within the two seconds run.
    defaults.set(WhatsNew::shownVersionKey, std::string("2.0"));
    const auto shown = run(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, "whatsNew");
    EXPECT_NEAR(shown[0].second, 0.8, 1e-6);
    EXPECT_EQ(shown[1].first, "driver");
    EXPECT_NEAR(shown[1].second, 1.0, 1e-6);

    // The callbacks only take notes, so the test itself stores the version as shown.
    defaults.set(WhatsNew::shownVersionKey, std::string("2.1"));
    const auto later = run(2);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].first, "driver") << "the offer itself stays silent when the driver runs";
}

}  // namespace
}  // namespace fw
