// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/DeviceStore/DriverTestSupport.hpp"
#include "App/DeviceStore/StoredFile.hpp"
#include "App/DeviceStore/UninstallFlow.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The desktop as the uninstall sees it; the package's removal completes as scripted, from another
/// thread's point of view (the flow must come back to the main queue itself).
class FakeDesktop final : public UninstallFlow::Desktop {
public:
    // The journal belongs to the fixture, which also collects the alerts, device stops and
    // commands in it; that gives one order across all of them.
    explicit FakeDesktop(Journal* journal) : journal_(journal) {}

    // Left as it is by default, it leads to the message that the package was removed.
    Removal removal;
    /// What was still on disk when the package was removed.
    bool dataFolderLeft = true;
    // Both flags start as true, so a removal that is never asked for cannot pass for one that
    // found everything deleted.
    bool settingsLeft = true;

    void unregisterLoginItem() override { journal_->push_back("unregister login item"); }
    // The state on disk is noted before the completion is called, since the flow continues from
    // there. The completion runs inside this call: anything the flow did directly in it would
    // stand before "removal returned" in the journal, while work passed on to the main queue
    // stands after it.
    void removeApplication(std::function<void(Removal)> completion) override {
        journal_->push_back("remove package");
        dataFolderLeft = std::filesystem::exists(Paths::applicationSupport());
        settingsLeft = UserDefaults::standard().object("feedbackSoundsEnabled").has_value();
        completion(removal);
        journal_->push_back("removal returned");
    }
    void terminate() override { journal_->push_back("terminate"); }

private:
    Journal* journal_;
};

// Every test starts with a saved device file, one stored setting and three devices, of which A and
// C run and B does not. Only the running ones are expected to be stopped.
class UninstallFlowTest : public DriverTest {
protected:
    UninstallFlowTest() {
        FileIO::writeAtomically(Paths::applicationSupport() / "devices.json", std::string_view("[]"));
        UserDefaults::standard().set("feedbackSoundsEnabled", false);
        devices->add("A", true);
        devices->add("B", false);
        devices->add("C", true);
    }

    // Puts a driver in place through the real installation, then clears the journal and the
    // commands so that a test sees only what the uninstall adds. A failed ASSERT here leaves this
    // helper only, not the test that called it.
    void installDriver() {
        shipDriver("1.0");
        ASSERT_TRUE(installing(*install.embeddedDriverURL()).succeeded());
        journal.clear();
        runner.commands.clear();
    }

    // The flow finishes on the main queue after the package removal has answered, so the closing
    // alert and the end of the program appear only once the pending work has run.
    void run() {
        UninstallFlow::run(install, devices, alerts, desktop);
        VirtualTime::runPending();
    }

    FakeDesktop desktop{&journal};
};

TEST_F(UninstallFlowTest, TurnsSavingOffBeforeItDeletesAnythingAndEndsTheProgramLast) {
    installDriver();
    // Answers are button indexes: 0 is "Deinstallieren", 1 is "Abbrechen".
    alerts.answers = {0};
    bool dataLeftWhenSavingStopped = false;
    // Looks at the disk at the very moment saving is turned off. The device file must still exist
    // then; if it were deleted first, a save in between could write it again.
    devices->whileDisablingSaving = [&] {
        dataLeftWhenSavingStopped = std::filesystem::exists(Paths::applicationSupport() / "devices.json");
    };

    run();

    // The driver goes before everything that cannot be taken back, because its removal may still
    // be refused and then the rest has to stay. "removal returned" ahead of the last alert shows
    // that the flow went back to the main queue before it spoke to the user.
    EXPECT_THAT(journal, ElementsAre("alert Ferrowave deinstallieren?", "0 stop A", "0 stop C",
                                     "run rm -rf '" + installedPath().string() + "'", "0 disableSaving",
                                     "unregister login item", "remove package", "removal returned",
                                     "alert Ferrowave wurde deinstalliert", "terminate"));
    EXPECT_EQ(alerts.shown[0], (ModalAlert{"Ferrowave deinstallieren?",
                                           "Entfernt den Audiotreiber, den Autostart-Eintrag und alle Einstellungen samt "
                                           "virtueller Geräte — danach wird das Paket „ferrowave“ entfernt und die App "
                                           "beendet.",
                                           {"Deinstallieren", "Abbrechen"},
                                           ModalAlert::Style::warning}));
    EXPECT_EQ(alerts.shown.back(), (ModalAlert{"Ferrowave wurde deinstalliert",
                                               "Das Paket „ferrowave“ ist entfernt — die App beendet sich jetzt."}));
    EXPECT_TRUE(dataLeftWhenSavingStopped);
    // These were noted when the package removal was asked for, so data and settings were gone by
    // then and not just at the end.
    EXPECT_FALSE(desktop.dataFolderLeft);
    EXPECT_FALSE(desktop.settingsLeft);
    EXPECT_FALSE(std::filesystem::exists(installedPath()));
    EXPECT_EQ(DriverProbe::plugInObjectID(), kAudioObjectUnknown);
}

TEST_F(UninstallFlowTest, WithoutAnInstalledDriverRunsNoCommandAndRemovesTheRest) {
    alerts.answers = {0};

    run();

    // With no driver to remove, no command is run and thus no password is needed, yet the running
    // devices are still stopped.
    EXPECT_THAT(runner.commands, IsEmpty());
    EXPECT_THAT(journal, ElementsAre("alert Ferrowave deinstallieren?", "0 stop A", "0 stop C", "0 disableSaving",
                                     "unregister login item", "remove package", "removal returned",
                                     "alert Ferrowave wurde deinstalliert", "terminate"));
    EXPECT_FALSE(desktop.dataFolderLeft);
}

// A package that stays is reported with the command that removes it; a build folder is left alone and
// said so. The program ends either way.
TEST_F(UninstallFlowTest, SaysHowThePackageRemovalWentAndEndsTheProgramAnyway) {
    using Outcome = UninstallFlow::Desktop::Removal::Outcome;
    // The error text of a failed removal appears in brackets in the message, here "(abgebrochen)".
    // Only that case is shown as a warning; a program not installed from the package counts as
    // uninstalled.
    const std::vector<std::pair<UninstallFlow::Desktop::Removal, ModalAlert>> cases{
        {{Outcome::failed, "abgebrochen"},
         {"Fast fertig",
          "Treiber und Daten sind entfernt — nur das Paket ließ sich nicht entfernen (abgebrochen). Im Terminal: "
          "„sudo apt remove ferrowave“.",
          {},
          ModalAlert::Style::warning}},
        {{Outcome::notInstalled, {}},
         {"Ferrowave wurde deinstalliert",
          "Treiber, Autostart-Eintrag, Daten und Einstellungen sind entfernt — der Build-Ordner, aus dem die App läuft, "
          "bleibt. Sie beendet sich jetzt."}},
    };
    for (const auto& [removal, alert] : cases) {
        SCOPED_TRACE(alert.message);
        // Only the journal is cleared. The second case runs with the data already deleted by the
        // first, which makes no difference to its closing message.
        journal.clear();
        alerts.answers = {0};
        desktop.removal = removal;

        run();

        EXPECT_EQ(alerts.shown.back(), alert);
        EXPECT_EQ(journal.back(), "terminate");
    }
}

// Stopping the patches asks for a save, and saves are written on a queue of their own: one still on its
// way must not bring the data folder back after the uninstall removed it.
TEST_F(UninstallFlowTest, ASaveStillOnItsWayDoesNotBringTheDataFolderBack) {
    installDriver();
    // This only queues the save; nothing is written yet. It gets its turn at the latest when run()
    // works off what is pending, and a write at that point would create the folder again.
    StoredFile("devices.json").writeLater([] { return Json::array(); });
    alerts.answers = {0};

    run();

    EXPECT_FALSE(std::filesystem::exists(Paths::applicationSupport()));
    EXPECT_EQ(journal.back(), "terminate");
}

// The launch offers a missing driver a moment after the window opens: an uninstall confirmed before that
// must not be followed by the offer to install again what it just removed.
TEST_F(UninstallFlowTest, TheLaunchsDriverOfferStaysAwayOnceTheUninstallIsConfirmed) {
    installDriver();
    alerts.answers = {0};
    run();
    // The offer is made only for a missing driver, so without this the check below would pass for
    // the wrong reason.
    ASSERT_FALSE(std::filesystem::exists(installedPath()));
    // Counted after the uninstall's own alerts, so any further alert is the offer.
    const auto shown = alerts.shown.size();

    install.offerInstallIfMissing(devices, alerts);

    EXPECT_EQ(alerts.shown.size(), shown);
}

TEST_F(UninstallFlowTest, DecliningChangesNothing) {
    installDriver();
    alerts.answers = {1};

    run();

    // The question is the only entry: no device was stopped and no command was run before the
    // answer.
    EXPECT_THAT(journal, ElementsAre("alert Ferrowave deinstallieren?"));
    EXPECT_TRUE(std::filesystem::exists(installedPath()));
    EXPECT_TRUE(std::filesystem::exists(Paths::applicationSupport() / "devices.json"));
}

TEST_F(UninstallFlowTest, ADriverThatStaysEndsTheUninstallWithEverythingElseKept) {
    struct Case {
        const char* name;
        PrivilegedResult result;
        const char* message;
    };
    // The status decides the wording of a failure: 1 is quoted as "Status 1", while -1 means that
    // the command could not be started at all. A cancelled removal has its own message whatever
    // its status.
    const std::vector<Case> cases{
        {"cancelled", {PrivilegedResult::Outcome::cancelled, 126},
         "Das Entfernen wurde abgebrochen — Treiber, Einstellungen und App bleiben erhalten."},
        {"removal failed", {PrivilegedResult::Outcome::failed, 1},
         "Der Treiber ließ sich nicht entfernen (Status 1) — Einstellungen und App bleiben erhalten."},
        {"no runner", {PrivilegedResult::Outcome::failed, -1},
         "Der Befehl zum Entfernen ließ sich nicht starten — Treiber, Einstellungen und App bleiben erhalten."},
    };
    // Once is enough for all cases, because each must leave the driver in place, and the checks at
    // the end of the loop confirm that for the next one.
    installDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        // Cleared so that the last alert can only come from this case.
        alerts.shown.clear();
        alerts.answers = {0};
        runner.answer = c.result;

        run();

        EXPECT_EQ(alerts.shown.back(),
                  (ModalAlert{"Deinstallation abgebrochen", c.message, {}, ModalAlert::Style::warning}));
        // Neither step may be reached: with saving turned off, a program that goes on running
        // would lose later changes.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "0 disableSaving"), 0);
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "remove package"), 0);
        EXPECT_TRUE(std::filesystem::exists(installedPath()));
        EXPECT_NE(DriverProbe::plugInObjectID(), kAudioObjectUnknown);
        EXPECT_TRUE(std::filesystem::exists(Paths::applicationSupport() / "devices.json"));
        EXPECT_EQ(UserDefaults::standard().boolValue("feedbackSoundsEnabled"), false);
    }
}

}  // namespace
}  // namespace fw::test
