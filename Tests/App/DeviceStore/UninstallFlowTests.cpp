// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/DeviceStore/DriverTestSupport.hpp"
#include "App/DeviceStore/UninstallFlow.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

/// The desktop as the uninstall sees it; the move to the trash completes as scripted, from another
/// thread's point of view (the flow must come back to the main queue itself).
class FakeDesktop final : public UninstallFlow::Desktop {
public:
    explicit FakeDesktop(Journal* journal) : journal_(journal) {}

    std::optional<std::string> trashError;
    /// What was still on disk when the program was moved to the trash.
    bool dataFolderLeft = true;
    bool settingsLeft = true;

    void unregisterLoginItem() override { journal_->push_back("unregister login item"); }
    void moveApplicationToTrash(std::function<void(std::optional<std::string>)> completion) override {
        journal_->push_back("move to trash");
        dataFolderLeft = std::filesystem::exists(Paths::applicationSupport());
        settingsLeft = UserDefaults::standard().object("feedbackSoundsEnabled").has_value();
        completion(trashError);
        journal_->push_back("trash request returned");
    }
    void terminate() override { journal_->push_back("terminate"); }

private:
    Journal* journal_;
};

class UninstallFlowTest : public DriverTest {
protected:
    UninstallFlowTest() {
        FileIO::writeAtomically(Paths::applicationSupport() / "devices.json", std::string_view("[]"));
        UserDefaults::standard().set("feedbackSoundsEnabled", false);
        devices->add("A", true);
        devices->add("B", false);
        devices->add("C", true);
    }

    void installDriver() {
        shipDriver("1.0");
        ASSERT_TRUE(installing(*install.embeddedDriverURL()).succeeded());
        journal.clear();
        runner.commands.clear();
    }

    void run() {
        UninstallFlow::run(install, devices, alerts, desktop);
        VirtualTime::runPending();
    }

    FakeDesktop desktop{&journal};
};

TEST_F(UninstallFlowTest, TurnsSavingOffBeforeItDeletesAnythingAndEndsTheProgramLast) {
    installDriver();
    alerts.answers = {0};
    bool dataLeftWhenSavingStopped = false;
    devices->whileDisablingSaving = [&] {
        dataLeftWhenSavingStopped = std::filesystem::exists(Paths::applicationSupport() / "devices.json");
    };

    run();

    EXPECT_THAT(journal, ElementsAre("alert Ferrowave deinstallieren?", "0 stop A", "0 stop C",
                                     "run rm -rf '" + installedPath().string() + "'", "0 disableSaving",
                                     "unregister login item", "move to trash", "trash request returned",
                                     "alert Ferrowave wurde deinstalliert", "terminate"));
    EXPECT_EQ(alerts.shown[0], (ModalAlert{"Ferrowave deinstallieren?",
                                           "Entfernt den Audiotreiber (Admin-Passwort nötig), das Anmeldeobjekt und alle "
                                           "Einstellungen samt virtueller Geräte — danach wird die App in den Papierkorb "
                                           "gelegt und beendet.",
                                           {"Deinstallieren", "Abbrechen"},
                                           ModalAlert::Style::warning}));
    EXPECT_EQ(alerts.shown.back(), (ModalAlert{"Ferrowave wurde deinstalliert",
                                               "Die App liegt im Papierkorb und beendet sich jetzt."}));
    EXPECT_TRUE(dataLeftWhenSavingStopped);
    EXPECT_FALSE(desktop.dataFolderLeft);
    EXPECT_FALSE(desktop.settingsLeft);
    EXPECT_FALSE(std::filesystem::exists(installedPath()));
    EXPECT_EQ(DriverProbe::plugInObjectID(), kAudioObjectUnknown);
}

TEST_F(UninstallFlowTest, WithoutAnInstalledDriverAsksForNoPasswordAndRemovesTheRest) {
    alerts.answers = {0};

    run();

    EXPECT_THAT(runner.commands, IsEmpty());
    EXPECT_THAT(journal, ElementsAre("alert Ferrowave deinstallieren?", "0 stop A", "0 stop C", "0 disableSaving",
                                     "unregister login item", "move to trash", "trash request returned",
                                     "alert Ferrowave wurde deinstalliert", "terminate"));
    EXPECT_FALSE(desktop.dataFolderLeft);
}

TEST_F(UninstallFlowTest, ATrashThatFailsIsReportedAndTheProgramEndsAnyway) {
    alerts.answers = {0};
    desktop.trashError = "Keine Berechtigung";

    run();

    EXPECT_EQ(alerts.shown.back(),
              (ModalAlert{"Fast fertig",
                          "Treiber und Daten sind entfernt — nur die App selbst konnte nicht in den Papierkorb gelegt "
                          "werden (Keine Berechtigung). Bitte von Hand in den Papierkorb ziehen.",
                          {},
                          ModalAlert::Style::warning}));
    EXPECT_EQ(journal.back(), "terminate");
}

TEST_F(UninstallFlowTest, DecliningChangesNothing) {
    installDriver();
    alerts.answers = {1};

    run();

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
    const std::vector<Case> cases{
        {"password dialog dismissed", {PrivilegedResult::Outcome::cancelled, 126},
         "Die Passwortabfrage wurde abgebrochen — Treiber, Einstellungen und App bleiben erhalten."},
        {"removal failed", {PrivilegedResult::Outcome::failed, 1},
         "Der Treiber ließ sich nicht entfernen (Status 1) — Einstellungen und App bleiben erhalten."},
        {"no runner", {PrivilegedResult::Outcome::failed, -1},
         "Administratorrechte ließen sich nicht anfordern — Treiber, Einstellungen und App bleiben erhalten."},
    };
    installDriver();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        journal.clear();
        alerts.shown.clear();
        alerts.answers = {0};
        runner.answer = c.result;

        run();

        EXPECT_EQ(alerts.shown.back(),
                  (ModalAlert{"Deinstallation abgebrochen", c.message, {}, ModalAlert::Style::warning}));
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "0 disableSaving"), 0);
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "move to trash"), 0);
        EXPECT_TRUE(std::filesystem::exists(installedPath()));
        EXPECT_NE(DriverProbe::plugInObjectID(), kAudioObjectUnknown);
        EXPECT_TRUE(std::filesystem::exists(Paths::applicationSupport() / "devices.json"));
        EXPECT_EQ(UserDefaults::standard().boolValue("feedbackSoundsEnabled"), false);
    }
}

}  // namespace
}  // namespace fw::test
