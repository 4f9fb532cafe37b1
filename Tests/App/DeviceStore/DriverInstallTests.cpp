// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <fstream>

#include "App/DeviceStore/DriverInstall.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "Foundation/VirtualTime.hpp"
#include "App/DeviceStore/DriverTestSupport.hpp"
#include "Support/HostileData.hpp"

namespace fw::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using State = DriverInstall::DriverState;

// A version the plug-in folder's bundle cannot state: the key is missing.
const std::optional<std::string> kUnreadable = std::nullopt;

// One row of the decision table. An empty version means "no bundle" or "bundle with an unreadable
// version", depending on the flag in front of it, so the two flags have to be read first.
struct StateCase {
    const char* name;
    bool bundleInstalled;
    std::optional<std::string> installed;
    bool shipped;
    std::optional<std::string> shippedVersion;
    bool loaded;
    State expected;
};

using DriverStateTest = DriverTest;

// The questions are asked in a fixed order. Without an installed bundle the answer is missing,
// even if a plug-in is loaded. A newer shipped version then means outdated, loaded or not. Only
// after that does loading decide between running and installedNotLoaded. Versions compare part by
// part as numbers: 1.10 is newer than 1.9 because 10 > 9, though as text it would sort before it.
// A version that cannot be read never leads to an update.
TEST_F(DriverStateTest, IsDecidedFromTheBundleTheVersionsAndTheAudioServer) {
    const std::vector<StateCase> cases{
        {"nothing installed though a plug-in is loaded", false, {}, true, "1.0", true, State::missing},
        {"nothing installed nor loaded", false, {}, true, "1.0", false, State::missing},
        {"1.9 installed, 1.10 shipped", true, "1.9", true, "1.10", true, State::outdated},
        {"outdated whether loaded or not", true, "1.9", true, "1.10", false, State::outdated},
        {"1.0.1 shipped is newer than 1.0", true, "1.0", true, "1.0.1", true, State::outdated},
        {"1.10 installed, 1.9 shipped", true, "1.10", true, "1.9", true, State::running},
        {"an older copy is no update", true, "1.10", true, "1.9", false, State::installedNotLoaded},
        {"equal versions", true, "2.0", true, "2.0", true, State::running},
        {"digit runs by value", true, "1.007", true, "1.7", true, State::running},
        {"unreadable installed version", true, kUnreadable, true, "9.9", true, State::running},
        {"unreadable and not loaded", true, kUnreadable, true, "9.9", false, State::installedNotLoaded},
        {"unreadable shipped version", true, "1.0", true, kUnreadable, true, State::running},
        {"no shipped copy", true, "1.0", false, {}, false, State::installedNotLoaded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the bundles on disk and the simulated audio server outlive a row, so without this a
        // row that installs or ships nothing would still find the previous row's driver.
        std::filesystem::remove_all(testHome());
        hardware.reset();
        if (c.bundleInstalled) placeInstalledDriver(c.installed);
        if (c.shipped) shipDriver(c.shippedVersion);
        // Loads the plug-in independently of the bundle on disk, which is what makes the first row
        // possible.
        if (c.loaded) hardware.installDriver();

        EXPECT_EQ(install.currentState(), c.expected);
        // The shortcut must agree with the state in each row: true for outdated and false for the
        // other states.
        EXPECT_EQ(install.updateAvailable(), c.expected == State::outdated);
    }
}

TEST_F(DriverStateTest, AVersionMustBeAStringInTheBundlesInfo) {
    const auto info = installedPath() / DriverInstall::versionFile;
    // The key is there but holds an integer; it is not converted, and the version counts as
    // unreadable.
    FileIO::writeAtomically(info, PlistValue(PlistDictionary{{"CFBundleShortVersionString", std::int64_t{2}}}).toXML());
    EXPECT_EQ(DriverInstall::bundleVersion(installedPath()), std::nullopt);
    FileIO::writeAtomically(info, std::string_view("not a property list"));
    EXPECT_EQ(DriverInstall::bundleVersion(installedPath()), std::nullopt);
    // The binary form of a property list is accepted just like the XML written above.
    FileIO::writeAtomically(info, PlistValue(PlistDictionary{{"CFBundleShortVersionString", "1.2.3"}}).toBinary());
    EXPECT_EQ(DriverInstall::bundleVersion(installedPath()), "1.2.3");
}

// Every state query asks for the versions (each rebuild of a patch does): a file that stands still is
// read once, and a file of any size is refused by its size, never read whole.
TEST_F(DriverStateTest, TheVersionIsReadOnceWhileTheFileStandsStillAndNeverBeyondItsBound) {
    namespace fs = std::filesystem;
    const auto info = installedPath() / DriverInstall::versionFile;
    const auto text = [](const char* version) {
        return PlistValue(PlistDictionary{{"CFBundleShortVersionString", version}}).toXML();
    };
    // A time set by hand, an hour back, lets both writings of the file carry exactly the same
    // modification time.
    const auto settled = fs::file_time_type::clock::now() - 1h;
    FileIO::writeAtomically(info, text("1.0"));
    fs::last_write_time(info, settled);
    EXPECT_EQ(DriverInstall::bundleVersion(installedPath()), "1.0");

    // Written over in place, its size and time kept: the last reading stands.
    {
        // Opening for reading and writing does not truncate, and "1.1" is as long as "1.0", so the
        // same file keeps its size. The block matters: the stream must be closed, and its buffer
        // written, before the time is set back below, or the late write would change the time
        // again.
        std::fstream file(info, std::ios::in | std::ios::out | std::ios::binary);
        file << text("1.1");
    }
    fs::last_write_time(info, settled);
    // Still the old version although the file says 1.1, which proves that the answer did not come
    // from a second reading.
    EXPECT_EQ(DriverInstall::bundleVersion(installedPath()), "1.0");
    // One second more is enough to count as a change, with the size still the same.
    fs::last_write_time(info, settled + 1s);
    EXPECT_EQ(DriverInstall::bundleVersion(installedPath()), "1.1");

    // A sparse file of 1 GiB, which takes up hardly any disk space but would fill memory if it
    // were read whole.
    writeSparseFile(info, std::uintmax_t{1} << 30);
    const long growth = peakMemoryGrowthMiB([&] { EXPECT_EQ(DriverInstall::bundleVersion(installedPath()), std::nullopt); });
    // Reading it all would add about 1024 MiB, so the bound of 16 tells a refusal by size clearly
    // from a full read.
    EXPECT_LT(growth, 16);
}

// The copies are added one after the other. The one among the plug-ins is found while it is alone,
// and the one in the resources takes over once both exist. The version is that of the copy the URL
// names.
TEST_F(DriverStateTest, TheShippedCopyIsLookedForInTheResourcesFirst) {
    EXPECT_EQ(install.embeddedDriverURL(), std::nullopt);
    writeDriverBundle(builtInPlugIns(), "1.1");
    EXPECT_EQ(install.embeddedDriverURL(), builtInPlugIns() / "Ferrowave.driver");
    writeDriverBundle(resources(), "1.2");
    EXPECT_EQ(install.embeddedDriverURL(), resources() / "Ferrowave.driver");
    EXPECT_EQ(install.embeddedVersion(), "1.2");
}

TEST_F(DriverStateTest, TheProgramShipsALoadableDriver) {
    // Uses the program's standard locations instead of the fixture's, so it is the driver really
    // shipped with the build that is installed and loaded here. The installed path still has to be
    // the fixture's.
    DriverInstall program(DriverInstall::Locations::standard(), runner);
    ASSERT_TRUE(program.embeddedDriverURL());
    EXPECT_EQ(program.installedDriverPath(), installedPath());
    const auto shipped = program.embeddedVersion();
    ASSERT_TRUE(shipped);

    // Checked right after the call without moving the clock, so with this runner the answer has to
    // arrive before install() returns.
    std::optional<PrivilegedResult> ended;
    program.install(*program.embeddedDriverURL(), [&](PrivilegedResult result) { ended = result; });
    ASSERT_TRUE(ended && ended->succeeded());
    EXPECT_EQ(program.currentState(), State::running);
    // Asks the audio server and not the file: the version of the loaded driver must match the one
    // the shipped bundle states.
    EXPECT_EQ(DriverProbe::driverVersion(), shipped);
}

// --- Commands ------------------------------------------------------------------------------------------

TEST(DriverCommandTest, PathsAreQuotedForTheShell) {
    EXPECT_EQ(DriverInstall::shellQuoted("/opt/Ferrowave.driver"), "'/opt/Ferrowave.driver'");
    EXPECT_EQ(DriverInstall::shellQuoted("/home/Ann's Mac/a b"), "'/home/Ann'\\''s Mac/a b'");
    EXPECT_EQ(DriverInstall::shellQuoted(""), "''");
    EXPECT_EQ(DriverInstall::shellQuoted("$HOME `x` \"y\" \\z"), "'$HOME `x` \"y\" \\z'");
}

using DriverInstallCommandTest = DriverTest;

TEST_F(DriverInstallCommandTest, InstallCopiesBesideTheDriverThenSwapsAndRestartsTheAudioServer) {
    // The apostrophe and the spaces in the path would break the command if the source were not
    // quoted.
    const auto awkward = testHome() / "Ann's Programs/Fw Resources";
    const auto source = writeDriverBundle(awkward, "1.4");
    const std::string folder = Paths::halPlugIns().string();
    const std::string target = installedPath().string();

    ASSERT_TRUE(installing(source).succeeded());

    // Spelled out by hand instead of with shellQuoted(), so that a mistake there cannot cancel
    // itself out in the expectation.
    const std::string quotedSource = "'" + testHome().string() + "/Ann'\\''s Programs/Fw Resources/Ferrowave.driver'";
    // The steps are chained with &&, so the first failure ends the command. The copy goes to
    // ".new" beside the target, and the installed bundle is removed only once that copy is
    // complete. Clearing ".new" first matters too, since cp -R would copy into a folder left over
    // from an earlier attempt. The final mv stays within one folder and is a mere rename.
    EXPECT_THAT(runner.commands, ElementsAre("mkdir -p '" + folder + "' && rm -rf '" + target + ".new' && cp -R " +
                                             quotedSource + " '" + target + ".new' && rm -rf '" + target +
                                             "' && mv '" + target + ".new' '" + target + "'"));
    EXPECT_EQ(install.installedVersion(), "1.4");
    EXPECT_FALSE(std::filesystem::exists(target + ".new"));
    // The audio server reports the new version, so it was restarted after the swap and not before
    // it.
    EXPECT_EQ(DriverProbe::driverVersion(), "1.4");
    EXPECT_EQ(install.currentState(), State::running);
}

TEST_F(DriverInstallCommandTest, AFailedCopyKeepsTheInstalledDriverAndTheAudioServerAsTheyWere) {
    placeInstalledDriver("1.0");
    hardware.installDriver("1.0");
    // Kept for comparison: the plug-in's object id staying the same is the sign that the audio
    // server was not restarted.
    const AudioObjectID loaded = DriverProbe::plugInObjectID();

    // The source does not exist, so cp fails and the chain ends before the installed bundle is
    // removed.
    const PrivilegedResult result = installing(testHome() / "nowhere/Ferrowave.driver");

    EXPECT_EQ(result.outcome, PrivilegedResult::Outcome::failed);
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(install.installedVersion(), "1.0");
    EXPECT_EQ(DriverProbe::plugInObjectID(), loaded) << "the audio server was restarted";
}

TEST_F(DriverInstallCommandTest, RemovalDeletesTheBundleAndRestartsTheAudioServer) {
    shipDriver("1.0");
    ASSERT_TRUE(installing(*install.embeddedDriverURL()).succeeded());
    // Forgets the install command, so that the expectation below sees the removal alone.
    runner.commands.clear();

    ASSERT_TRUE(removing().succeeded());

    EXPECT_THAT(runner.commands, ElementsAre("rm -rf '" + installedPath().string() + "'"));
    // The plug-in disappears from the audio server only when it restarts, so an unknown object
    // shows that it did.
    EXPECT_EQ(DriverProbe::plugInObjectID(), kAudioObjectUnknown);
    EXPECT_EQ(install.currentState(), State::missing);
}

// The simulated audio system's plug-in folder is ours: while it is a link, the driver is neither
// installed nor removed through it, and what the link leads to stays as it was.
TEST_F(DriverInstallCommandTest, NothingIsInstalledOrRemovedThroughALinkedPlugInFolder) {
    const auto elsewhere = testHome() / "Anderswo";
    // A real bundle behind the link, so that a change made through it would be noticed by its
    // version.
    writeDriverBundle(elsewhere, "0.9");
    // The folder has to go first, as a link cannot be created where something already exists.
    std::filesystem::remove_all(Paths::halPlugIns());
    std::filesystem::create_directories(Paths::halPlugIns().parent_path());
    std::filesystem::create_directory_symlink(elsewhere, Paths::halPlugIns());
    shipDriver("1.0");

    std::optional<PrivilegedResult> installed, removed;
    install.install(*install.embeddedDriverURL(), [&](PrivilegedResult result) { installed = result; });
    install.remove([&](PrivilegedResult result) { removed = result; });
    // Moves the clock a little, so that answers which are posted instead of given at once arrive
    // as well.
    VirtualTime::advance(std::chrono::milliseconds(1));

    ASSERT_TRUE(installed && removed);
    EXPECT_EQ(installed->outcome, PrivilegedResult::Outcome::failed);
    EXPECT_EQ(removed->outcome, PrivilegedResult::Outcome::failed);
    // The refusal comes before a command is handed to the runner, so not even the harmless first
    // steps are run.
    EXPECT_TRUE(runner.commands.empty());
    EXPECT_TRUE(std::filesystem::is_symlink(Paths::halPlugIns()));
    EXPECT_EQ(install.installedVersion(), "0.9") << "the bundle the link leads to";
}

// --- Install and recover ------------------------------------------------------------------------------------

using DriverRecoveryTest = DriverTest;

// The patches running before the install are remembered, and 4000 ms later each is looked at
// again. A was stopped and is started, B is running again by itself, C no longer exists, and D was
// not running to begin with.
TEST_F(DriverRecoveryTest, RefreshesAt2500msAndStartsOnlyRememberedPatchesStillStoppedAt4000ms) {
    placeInstalledDriver("1.9");
    shipDriver("1.10");
    const UUID stoppedByInstall = devices->add("A", true);
    const UUID backByItself = devices->add("B", true);
    const UUID removed = devices->add("C", true);
    devices->add("D", false);
    // The audio server's restart takes the running patches' devices away.
    runner.whileRunning = [&] {
        for (auto& patch : devices->list) patch.isRunning = false;
    };

    install.installEmbeddedDriverAndRecover(devices, alerts);
    EXPECT_EQ(install.installedVersion(), "1.10");
    EXPECT_EQ(DriverProbe::driverVersion(), "1.10");
    EXPECT_EQ(install.currentState(), State::running);

    // Goes past the refresh at 2500 ms but not up to the start at 4000 ms. B and C change in
    // between, so the test fails if the decision is already made at the refresh.
    VirtualTime::advance(3s);
    devices->patch(backByItself).isRunning = true;
    devices->removePatch(removed);
    VirtualTime::advance(2s);

    // The entries begin with the time in milliseconds. A single start shows that B, C and D were
    // left out.
    EXPECT_THAT(journal, ElementsAre(::testing::StartsWith("run "), "2500 refresh", "4000 start A"));
    EXPECT_TRUE(devices->patch(stoppedByInstall).isRunning);
    EXPECT_THAT(alerts.shown, IsEmpty());
}

TEST_F(DriverRecoveryTest, NothingHappensWithoutAShippedCopy) {
    devices->add("A", true);
    install.installEmbeddedDriverAndRecover(devices, alerts);
    VirtualTime::advance(5s);
    // Without a shipped copy there is no command, no alert and no refresh for the recovery either.
    EXPECT_THAT(journal, IsEmpty());
}

TEST_F(DriverRecoveryTest, StopsOnceTheDeviceStoreIsGone) {
    shipDriver("1.0");
    devices->add("A", true);
    install.installEmbeddedDriverAndRecover(devices, alerts);
    // The store goes away after the command has run but before the refresh is due. The waiting
    // steps must not keep it alive or touch it, so the journal ends with the command.
    devices.reset();
    VirtualTime::advance(5s);
    EXPECT_THAT(journal, ElementsAre(::testing::StartsWith("run ")));
}

// What the runner answers and the warning the user must see for it.
struct FailureCase {
    const char* name;
    PrivilegedResult result;
    const char* title;
    const char* message;
};

// A cancelled install and a failed one have different titles. Among the failures the status picks
// the message: -1 stands for a command that never started, so no number is shown, while others
// such as 1 or 127 are named. In all of them the installed and the loaded version stay at 1.0.
TEST_F(DriverRecoveryTest, ACancelledOrFailedInstallIsReportedAndChangesNothing) {
    const std::vector<FailureCase> cases{
        {"cancelled", {PrivilegedResult::Outcome::cancelled, 126}, "Treiber-Installation abgebrochen",
         "Die Installation wurde abgebrochen — am Treiber hat sich nichts geändert."},
        {"command failed", {PrivilegedResult::Outcome::failed, 1}, "Treiber-Installation fehlgeschlagen",
         "Der Installationsbefehl endete mit Status 1 — der Treiber wurde nicht neu geladen."},
        {"shell could not find a program", {PrivilegedResult::Outcome::failed, 127}, "Treiber-Installation fehlgeschlagen",
         "Der Installationsbefehl endete mit Status 127 — der Treiber wurde nicht neu geladen."},
        {"no runner", {PrivilegedResult::Outcome::failed, -1}, "Treiber-Installation fehlgeschlagen",
         "Der Installationsbefehl ließ sich nicht starten — am Treiber hat sich nichts geändert."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hardware.reset();
        placeInstalledDriver("1.0");
        shipDriver("1.1");
        // Has to follow placeInstalledDriver(): on restarting, the audio server loads the 1.0
        // found on disk, while the shipped 1.1 makes an update possible.
        hardware.restartAudioServer();
        const UUID patch = devices->add("A", true);
        // Journal and alerts collect across rows and would otherwise still hold the previous row's
        // entries.
        journal.clear();
        alerts.shown.clear();
        runner.answer = c.result;

        install.installEmbeddedDriverAndRecover(devices, alerts);

        ASSERT_EQ(alerts.shown.size(), 1u);
        EXPECT_EQ(alerts.shown[0], (ModalAlert{c.title, c.message, {}, ModalAlert::Style::warning}));
        EXPECT_EQ(install.installedVersion(), "1.0");
        EXPECT_EQ(DriverProbe::driverVersion(), "1.0");
        // The recovery runs anyway; a patch that kept running is left alone.
        VirtualTime::advance(5s);
        // The time of the refresh is left open, because each earlier row has already moved the
        // clock on by five seconds.
        EXPECT_THAT(journal, ElementsAre(::testing::StartsWith("run "), "alert " + std::string(c.title),
                                         ::testing::EndsWith(" refresh")));
        // Otherwise the next row would begin with this patch as well as its own.
        devices->removePatch(patch);
    }
}

// --- Launch offer ---------------------------------------------------------------------------------------------

using DriverOfferTest = DriverTest;

TEST_F(DriverOfferTest, OffersTheInstallOfAMissingDriver) {
    shipDriver("1.0");
    // Answers are indices into the alert's buttons: 0 is the first, "Installieren", and 1 is
    // "Später".
    alerts.answers = {0};

    install.offerInstallIfMissing(devices, alerts);

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0],
              (ModalAlert{"Audiotreiber installieren?",
                          "Ferrowave braucht seinen Audiotreiber, um virtuelle Geräte bereitzustellen — ohne ihn kann "
                          "kein Patch laufen. Die Installation kopiert ihn nach " +
                              Paths::halPlugIns().string() +
                              " und lädt ihn ins Audiosystem.",
                          {"Installieren", "Später"}}));
    // Accepting runs the install within the call itself, so the driver is already loaded when it
    // returns.
    EXPECT_EQ(install.currentState(), State::running);
}

// An outdated driver gets its own wording with both versions named, the shipped one first.
// Declining must leave everything as it is.
TEST_F(DriverOfferTest, OffersTheUpdateOfAnOutdatedDriverWithBothVersions) {
    placeInstalledDriver("1.9");
    shipDriver("1.10");
    alerts.answers = {1};

    install.offerInstallIfMissing(devices, alerts);

    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown[0], (ModalAlert{"Audiotreiber aktualisieren?",
                                           "Diese App-Version bringt Treiber 1.10 mit — installiert ist 1.9. Das Update "
                                           "lädt ihn im Audiosystem neu.",
                                           {"Aktualisieren", "Später"}}));
    EXPECT_THAT(runner.commands, IsEmpty()) << "\"Später\" installs nothing";
    VirtualTime::advance(5s);
    // The alert stays the only entry even after five seconds, so declining does not set off the
    // recovery's refresh either.
    EXPECT_THAT(journal, ElementsAre("alert Audiotreiber aktualisieren?"));
}

// An offer needs a shipped copy and a driver that is missing or outdated. Here each call lacks one
// of the two: first there is nothing to install from, then the same version is already installed,
// at first not loaded and then running.
TEST_F(DriverOfferTest, StaysSilentForALoadedOrStoppedDriverAndWithoutAShippedCopy) {
    install.offerInstallIfMissing(devices, alerts);  // missing, nothing shipped
    shipDriver("1.0");
    placeInstalledDriver("1.0");
    install.offerInstallIfMissing(devices, alerts);  // installed, not loaded
    // Restarting makes the audio server load the bundle already in place, which turns
    // installedNotLoaded into running.
    hardware.restartAudioServer();
    install.offerInstallIfMissing(devices, alerts);  // running
    EXPECT_THAT(alerts.shown, IsEmpty());
    EXPECT_THAT(runner.commands, IsEmpty());
}

}  // namespace
}  // namespace fw::test
