// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/DeviceStore/DriverTestSupport.hpp"
#include "App/Shell/LoginItem.hpp"
#include "App/DeviceStore/UninstallDesktop.hpp"

namespace fw::test {
namespace {

using Outcome = UninstallFlow::Desktop::Removal::Outcome;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// The package installed by dpkg into a root of the test's own, with dpkg's database below it; the
// removal commands answer as scripted, dpkg-query answers from that database.
class UninstallDesktopTest : public ::testing::Test {
protected:
    // The list names paths as seen from the package's own root, without root() in front, while
    // program() lies below root(). The ownership query has to bridge that difference.
    UninstallDesktopTest() {
        FileIO::writeAtomically(database() / "info/ferrowave.list",
                                std::string_view("/.\n/usr\n/usr/bin\n/usr/bin/ferrowave\n"));
        dpkgLists("install ok installed");
    }

    static std::filesystem::path root() { return testHome() / "root"; }
    static std::filesystem::path database() { return root() / "var/lib/dpkg"; }
    static std::filesystem::path program() { return root() / "usr/bin/ferrowave"; }
    /// dpkg's database: the package with this status, or without an entry (the status file's text when
    /// `raw`).
    static void dpkgLists(std::optional<std::string> status, bool raw = false) {
        // Another package is listed in either case, so "without an entry" means a readable
        // database that lacks ferrowave, not an empty file.
        std::string text = "Package: other\nStatus: install ok installed\nArchitecture: all\nVersion: 1\n\n";
        // Raw text replaces the whole file, the other package included, and needs a `status` that
        // holds a value.
        if (raw)
            text = *status;
        else if (status)
            text += "Package: ferrowave\nStatus: " + *status + "\nArchitecture: amd64\nVersion: 0.1.0\n";
        FileIO::writeAtomically(database() / "status", text);
    }

    // Makes a fresh desktop for one removal and returns its answer. The completion fills a local
    // variable, so it has to run before removeApplication returns; without an answer the check
    // fails and the caller gets a failed removal with the error "no answer".
    UninstallFlow::Desktop::Removal removing(const std::filesystem::path& executable, bool packageKit) {
        UninstallDesktop desktop({executable, packageKit, root()}, loginItem, user, administrator, {});
        std::optional<UninstallFlow::Desktop::Removal> removal;
        desktop.removeApplication([&](UninstallFlow::Desktop::Removal r) { removal = std::move(r); });
        EXPECT_TRUE(removal.has_value());
        return removal.value_or(UninstallFlow::Desktop::Removal{Outcome::failed, "no answer"});
    }
    // Scripts both ways of removing alike, so a test can switch between PackageKit and pkexec
    // without other preparation. Only commands that start with these prefixes get the scripted
    // result; the dpkg queries do not match them.
    void removalsAnswer(PrivilegedResult result) {
        user.answerByStart["pkcon "] = result;
        administrator.answerByStart["apt-get "] = result;
    }
    /// The removal command leaves dpkg's database as dpkgLists(status, raw) writes it.
    void goesWithTheRemoval(std::optional<std::string> status, bool raw = false) {
        // The user's runner also carries the dpkg queries. Without the check for pkcon, the query
        // before the removal would already change the database and the package would look gone too
        // early. The administrator's runner gets nothing but the removal, so its hook needs no
        // such check.
        user.whileRunning = [this, status, raw] {
            if (user.commands.back().starts_with("pkcon ")) dpkgLists(status, raw);
        };
        administrator.whileRunning = [status, raw] { dpkgLists(status, raw); };
    }

    LoginItem loginItem{testHome() / "autostart", "/usr/bin/ferrowave"};
    RecordingRunner user;
    RecordingRunner administrator;
};

TEST_F(UninstallDesktopTest, RemovesTheInstalledPackageThroughPackageKitElseThroughPkexecAskingDpkgBeforeAndAfter) {
    removalsAnswer({});
    goesWithTheRemoval("deinstall ok config-files");
    const UninstallDesktop::Setup setup{program(), true, root()};
    // The expected queries come from the class itself, so the command lists below check which
    // commands run and in what order. The wording for the system's own root is checked at the end
    // of the test.
    const std::string owns = *UninstallDesktop::ownsQuery(setup), gone = UninstallDesktop::removedQuery(setup);
    EXPECT_EQ(removing(program(), true).outcome, Outcome::removed);
    EXPECT_THAT(user.commands, ElementsAre(owns, "pkcon --noninteractive remove ferrowave", gone));
    EXPECT_THAT(administrator.commands, IsEmpty());

    user.commands.clear();
    // The first removal left the package as deinstalled, so it is put back before the second way
    // is tried.
    dpkgLists("install ok installed");
    EXPECT_EQ(removing(program(), false).outcome, Outcome::removed);
    EXPECT_THAT(administrator.commands, ElementsAre("apt-get remove -y ferrowave"));
    // Both questions to dpkg still go through the user's runner; only the removal itself runs as
    // administrator.
    EXPECT_THAT(user.commands, ElementsAre(owns, gone));

    // The system's own packages are asked about through dpkg's own database.
    EXPECT_EQ(UninstallDesktop::ownsQuery({"/usr/bin/ferrowave", true, "/"}),
              "dpkg-query -L ferrowave 2>/dev/null | grep -qxF '/usr/bin/ferrowave'");
    EXPECT_THAT(UninstallDesktop::removedQuery({"/usr/bin/ferrowave", true, "/"}),
                StartsWith("status=$(dpkg-query -W -f="));
}

// A build folder, or a copy of the program the package does not list, is left where it is.
TEST_F(UninstallDesktopTest, AProgramThePackageDoesNotListRunsNoRemoval) {
    // In turn: a program outside the root, a path that merely begins with a listed one, no path at
    // all, and the listed path itself but outside the test's root. The second would pass if the
    // list were searched for a part of a line instead of a whole one.
    const std::vector<std::filesystem::path> notThePackages{
        "/home/me/ferrowave/build/ferrowave", root() / "usr/bin/ferrowave-other", "", "/usr/bin/ferrowave"};
    for (const auto& executable : notThePackages) {
        SCOPED_TRACE(executable);
        EXPECT_EQ(removing(executable, true).outcome, Outcome::notInstalled);
    }
    // First the file list is missing while the status still says installed, then the package's
    // entry is gone as well. Neither is put back, so these steps have to stay last.
    std::filesystem::remove(database() / "info/ferrowave.list");
    EXPECT_EQ(removing(program(), true).outcome, Outcome::notInstalled);
    dpkgLists(std::nullopt);
    EXPECT_EQ(removing(program(), true).outcome, Outcome::notInstalled);
    // The commands of all the runs above have piled up in the runners, so these two checks cover
    // every case at once.
    EXPECT_THAT(user.commands, Not(Contains(StartsWith("pkcon"))));
    EXPECT_THAT(administrator.commands, IsEmpty());
}

// Whatever the command reports, dpkg's database says whether the package is gone; a package that
// stays says why.
TEST_F(UninstallDesktopTest, DpkgsAnswerDecidesWhetherThePackageIsGone) {
    using Command = PrivilegedResult::Outcome;
    // `command` is what the runner reports and `status` what dpkg's database says afterwards, with
    // nullopt for no entry. The two are set independently so that they can contradict each other.
    struct Case {
        const char* what;
        PrivilegedResult command;
        std::optional<std::string> status;
        Outcome outcome;
        std::string error;
    };
    // The contradictions matter most: a command that reports success while the status stays
    // "install ok installed" is a failed removal, and one that fails with 1 while the status
    // becomes "deinstall ok config-files" is a successful one with no error text. If the package
    // stays, the command's own failure supplies the reason, for example "Status 100"; if the
    // command reported success, dpkg's answer does.
    const std::vector<Case> cases{
        {"PackageKit's client ends with 0 but never reached the daemon", {}, "install ok installed", Outcome::failed,
         "laut dpkg ist es noch installiert"},
        {"removed, its configuration kept", {}, "deinstall ok config-files", Outcome::removed, ""},
        {"purged", {}, std::nullopt, Outcome::removed, ""},
        {"dialog dismissed", {Command::cancelled, 126}, "install ok installed", Outcome::failed, "abgebrochen"},
        {"nothing to run it with", {Command::failed, -1}, "install ok installed", Outcome::failed,
         "weder PackageKit noch pkexec gefunden"},
        {"apt-get failed", {Command::failed, 100}, "install ok installed", Outcome::failed, "Status 100"},
        {"failed, yet removed", {Command::failed, 1}, "deinstall ok config-files", Outcome::removed, ""},
        {"half removed: its files are still there", {}, "deinstall reinstreq half-installed", Outcome::failed,
         "laut dpkg ist es noch installiert"},
    };
    for (const bool packageKit : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (packageKit ? " (PackageKit)" : " (pkexec)"));
            // The case before may have left the package removed. Each one has to start installed,
            // or the ownership query would no longer describe the same situation.
            dpkgLists("install ok installed");
            removalsAnswer(c.command);
            goesWithTheRemoval(c.status);
            const auto removal = removing(program(), packageKit);
            EXPECT_EQ(removal.outcome, c.outcome);
            EXPECT_EQ(removal.error, c.error);
        }
    }
}

// The database is readable for the question before the removal and is spoiled only while pkcon
// runs. Although the command reports success, an unanswered question counts as failed, with a
// message different from the one for a package that is still installed.
TEST_F(UninstallDesktopTest, ADatabaseDpkgCannotReadAfterTheRemovalIsNoRemoval) {
    removalsAnswer({});
    goesWithTheRemoval("not a database\n", true);
    const auto removal = removing(program(), true);
    EXPECT_EQ(removal.outcome, Outcome::failed);
    EXPECT_EQ(removal.error, "dpkg ließ sich nicht fragen, ob es entfernt ist");
}

TEST_F(UninstallDesktopTest, UnregisteringRemovesTheAutostartEntry) {
    // Registered first, so that the final check sees a change and not merely the initial state.
    ASSERT_TRUE(loginItem.registerItem());
    UninstallDesktop desktop({"/usr/bin/ferrowave", false}, loginItem, user, administrator, {});
    desktop.unregisterLoginItem();
    EXPECT_FALSE(loginItem.isEnabled());
}

}  // namespace
}  // namespace fw::test
