// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/DeviceStore/DriverStatusBadge.hpp"
#include "App/DeviceStore/DriverTestSupport.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using State = DriverInstall::DriverState;
using Color = DriverStatusBadge::Color;

// Drives the badge through appearing, polling, clicks and destruction, and reads back its state,
// the alerts shown, the commands run and the journalled refreshes. The badge takes `install`,
// `devices` and `alerts` from the base fixture, so what a test places on disk or does to the
// simulated audio server reaches it only when it looks again. Those looks depend on virtual time:
// nothing happens later until a test advances it. Alerts and commands are answered at once, inside
// performAction(), so a click's direct effects can be checked right after the call.
class DriverStatusBadgeTest : public DriverTest {
protected:
    // Read through the lambda at each call, so a test can hide or show the window while the badge
    // lives.
    bool windowVisible = true;
    DriverStatusBadge badge{install, devices, alerts, [this] { return windowVisible; }};
};

// Needs no fixture: colour, label and help follow from the state alone, without a badge.
TEST(DriverStatusBadgeLook, ShowsEachStateWithItsColourLabelAndHelp) {
    struct Look {
        State state;
        Color color;
        const char* label;
        const char* help;
    };
    const std::vector<Look> looks{
        {State::running, Color::fwRun, "Treiber läuft", "Der Ferrowave-Audiotreiber läuft."},
        {State::outdated, Color::fwWarn, "Treiber veraltet",
         "Diese App-Version bringt einen neueren Treiber mit — Klick aktualisiert ihn."},
        {State::installedNotLoaded, Color::fwWarn, "Treiber gestoppt",
         "Treiber installiert, aber nicht geladen — Klick lädt ihn im Audiosystem."},
        {State::missing, Color::fwAlert, "Treiber fehlt",
         "Audiotreiber nicht installiert — Klick installiert ihn."},
    };
    for (const auto& look : looks) {
        SCOPED_TRACE(DriverInstall::toRaw(look.state));
        EXPECT_EQ(DriverStatusBadge::color(look.state), look.color);
        EXPECT_EQ(DriverStatusBadge::label(look.state), look.label);
        EXPECT_EQ(DriverStatusBadge::helpText(look.state), look.help);
    }
}

TEST_F(DriverStatusBadgeTest, DecidesOnAppearingThenEveryFiveSecondsWhileAWindowIsVisible) {
    int changes = 0;
    const auto subscription = badge.changed.connect([&] { ++changes; });
    EXPECT_EQ(badge.state(), State::running) << "before it first appears";

    badge.appeared();
    EXPECT_EQ(badge.state(), State::missing);
    EXPECT_TRUE(badge.isEnabled());

    placeInstalledDriver("1.0");
    // 4900 ms and then 100 ms bracket the five-second poll: a poll that came early would already
    // show the placed bundle at the first check.
    VirtualTime::advance(4900ms);
    EXPECT_EQ(badge.state(), State::missing);
    VirtualTime::advance(100ms);
    EXPECT_EQ(badge.state(), State::installedNotLoaded);

    windowVisible = false;
    // The driver is now really loaded, so the badge's old state is out of date; 10 s would cover
    // two polls.
    hardware.restartAudioServer();
    VirtualTime::advance(10s);
    EXPECT_EQ(badge.state(), State::installedNotLoaded) << "no poll without a visible window";
    windowVisible = true;
    VirtualTime::advance(5s);
    EXPECT_EQ(badge.state(), State::running);
    EXPECT_FALSE(badge.isEnabled());

    badge.disappeared();
    // The badge still shows running until it appears again, which decides at once, without time
    // advancing.
    std::filesystem::remove_all(installedPath());
    VirtualTime::advance(10s);
    EXPECT_EQ(badge.state(), State::running) << "no poll off screen";
    badge.appeared();
    EXPECT_EQ(badge.state(), State::missing);
    // One signal for each change of state: running to missing, to installedNotLoaded, to running,
    // to missing. Looks that find the same state add none.
    EXPECT_EQ(changes, 4);
}

struct Click {
    const char* name;
    std::function<void()> arrange;
    State shown;
    ModalAlert confirmation;
    // Index of the button pressed: 0 confirms, 1 declines. An alert without buttons takes no
    // answer from the script.
    std::size_t answer;
    /// Privileged commands run, and the state shown 2.5 s after the step.
    std::size_t commands;
    State after;
};

TEST_F(DriverStatusBadgeTest, AClickConfirmsThenActsAndLooksAgainAfterTwoAndAHalfSeconds) {
    // Shared by the accepted and the declined install, which differ only in the answer.
    const ModalAlert installConfirmation{
        "Treiber installieren?",
        "Installiert den Ferrowave-Audiotreiber nach " + Paths::halPlugIns().string() +
            " und lädt ihn ins Audiosystem (die Ferrowave-Geräte sind dafür kurz weg).",
        {"Installieren", "Abbrechen"}};
    const std::vector<Click> clicks{
        {"update",
         [this] {
             // 1.9 against 1.10 counts as outdated only if the parts are compared as numbers;
             // compared as text, 1.10 would sort before 1.9.
             placeInstalledDriver("1.9");
             shipDriver("1.10");
             hardware.restartAudioServer();
         },
         State::outdated,
         {"Treiber aktualisieren?",
          "Ersetzt Treiber 1.9 durch die mitgelieferte Version 1.10 und lädt sie ins Audiosystem (die Ferrowave-Geräte "
          "sind dafür kurz weg).",
          {"Aktualisieren", "Abbrechen"}},
         0,
         1,
         State::running},
        {"restart of the audio server",
         [this] { placeInstalledDriver("1.0"); },
         State::installedNotLoaded,
         {"Treiber laden?", "Lädt den installierten Treiber ins Audiosystem — andere Programme spielen dabei weiter.",
          {"Laden", "Abbrechen"}},
         0,
         0,
         State::running},
        {"install",
         [this] { shipDriver("1.0"); },
         State::missing,
         installConfirmation,
         0,
         1,
         State::running},
        {"install declined",
         [this] { shipDriver("1.0"); },
         State::missing,
         installConfirmation,
         1,
         0,
         State::missing},
        {"no shipped copy", [] {}, State::missing,
         {"Eingebetteter Treiber fehlt in dieser App-Version.", {}, {}, ModalAlert::Style::warning}, 0, 0,
         State::missing},
    };
    for (const auto& click : clicks) {
        SCOPED_TRACE(click.name);
        // Rows share one fixture, so bundles, alerts, commands and journal lines left by the
        // previous row would falsify this row's state and counts.
        std::filesystem::remove_all(testHome());
        hardware.reset();
        journal.clear();
        alerts.shown.clear();
        runner.commands.clear();
        // Must come before appeared(), which decides the state from what is then in place.
        click.arrange();
        badge.appeared();
        ASSERT_EQ(badge.state(), click.shown);
        ASSERT_TRUE(badge.isEnabled());
        bool busyWhileRunning = false;
        // The runner finishes inside performAction(), so this hook, called just before the command
        // runs, is where busy() can be seen as true.
        runner.whileRunning = [&] { busyWhileRunning = badge.busy(); };
        alerts.answers = {click.answer};
        // True only when a choice was offered and its first button pressed. The missing shipped
        // copy has answer 0 but no buttons, so it doesn't act.
        const bool acts = click.confirmation.buttons.size() > 1 && click.answer == 0;

        badge.performAction();

        EXPECT_EQ(alerts.shown, std::vector<ModalAlert>{click.confirmation});
        EXPECT_EQ(runner.commands.size(), click.commands);
        EXPECT_EQ(busyWhileRunning, click.commands > 0);
        EXPECT_FALSE(badge.busy());
        EXPECT_EQ(badge.state(), click.shown) << "looked at again only later";
        // Shorter than the five-second poll begun by appeared(), so a new state here comes from
        // the click's own later look.
        VirtualTime::advance(DriverStatusBadge::afterPrivilegedDelay);
        EXPECT_EQ(badge.state(), click.after);
        // After an install the badge's refresh comes in addition to the install's own.
        const auto refreshes = std::count_if(journal.begin(), journal.end(),
                                             [](const std::string& line) { return line.ends_with(" refresh"); });
        // Update and install give 2, loading the driver without a command gives 1, and declining
        // or having no shipped copy gives 0.
        EXPECT_EQ(refreshes, !acts ? 0 : click.commands > 0 ? 2 : 1);
        badge.disappeared();
        alerts.answers.clear();
    }
}

TEST_F(DriverStatusBadgeTest, IsNotClickableWhileTheDriverRuns) {
    shipDriver("1.0");
    placeInstalledDriver("1.0");
    hardware.restartAudioServer();
    badge.appeared();
    // Called directly, regardless of isEnabled(), so the action itself has to refuse.
    badge.performAction();
    EXPECT_THAT(alerts.shown, IsEmpty());
    EXPECT_THAT(runner.commands, IsEmpty());
}

TEST_F(DriverStatusBadgeTest, ALaterLookIsDroppedOnceTheBadgeIsGone) {
    shipDriver("1.0");
    // Owned by the test so that it can be destroyed midway; the fixture's badge lives until the
    // test ends.
    auto shortLived = std::make_unique<DriverStatusBadge>(install, devices, alerts, [] { return true; });
    shortLived->appeared();
    alerts.answers = {0};
    shortLived->performAction();
    // Destroyed without disappeared() while its later look is still pending, so destruction alone
    // has to cancel it.
    shortLived.reset();
    VirtualTime::advance(10s);
    // No time passes before the click, so the install's refresh and the badge's would both be
    // stamped 2500; a surviving look would make the count 2.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "2500 refresh"), 1) << "only the install's own";
}

}  // namespace
}  // namespace fw::test
