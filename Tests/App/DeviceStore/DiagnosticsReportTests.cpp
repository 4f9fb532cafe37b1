// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <stdlib.h>
#include <time.h>

#include <regex>

#include "App/DeviceStore/DiagnosticsReport.hpp"
#include "AudioUnits/SimulatedPlugIn.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/LogFile.hpp"
#include "Foundation/MainBundle.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "App/Support/GraphStoreFixture.hpp"

namespace fw {
namespace {

using namespace DiagnosticsReport;

// The title is padded with the rule to forty characters, counted as characters and not as bytes:
// "System" has 6 and gets 34, while "Audio-Geräte" has 12 characters in 13 UTF-8 bytes and gets
// 28. From forty on there is no rule left, but the title stays whole and the space after it
// remains.
TEST(DiagnosticsReportPieces, HeadingsFillTheirTitleToFortyCharactersWithARule) {
    // The rule character takes three bytes in UTF-8, so std::string(n, c) cannot repeat it and it
    // is appended n times instead.
    const auto rule = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "─";
        return text;
    };
    EXPECT_EQ(header("System"), "\n── System " + rule(34) + "\n");
    EXPECT_EQ(header("Audio-Geräte"), "\n── Audio-Geräte " + rule(28) + "\n");
    EXPECT_EQ(header(std::string(39, 'x')), "\n── " + std::string(39, 'x') + " ─\n");
    EXPECT_EQ(header(std::string(40, 'x')), "\n── " + std::string(40, 'x') + " \n");
    EXPECT_EQ(header("Audio-Unit-Plugins (installiert, ohne Apple)"),
              "\n── Audio-Unit-Plugins (installiert, ohne Apple) \n");
}

// A code without a name must still be recognisable in a report, so it is printed as its decimal
// number instead of being dropped.
TEST(DiagnosticsReportPieces, TransportCodesHaveTheirNamesAndOthersTheirNumber) {
    // The codes are exactly four characters long, which is why "pci " and "usb " carry a trailing
    // space.
    const struct {
        const char* code;
        const char* name;
    } cases[] = {{"1394", "FireWire"}, {"airp", "AirPlay"},     {"blea", "Bluetooth"},   {"blue", "Bluetooth"},
                 {"bltn", "intern"},   {"dprt", "DisplayPort"}, {"grup", "Aggregat"},    {"hdmi", "HDMI"},
                 {"pci ", "PCI"},      {"thun", "Thunderbolt"}, {"usb ", "USB"},         {"virt", "virtuell"}};
    for (const auto& c : cases) EXPECT_EQ(transportName(fourCharCode(c.code)), c.name) << c.code;
    // The four characters are read as one big-endian number: 'c' 0x63, 'o' 0x6F, 'n' 0x6E, 't'
    // 0x74 give 0x636F6E74, which is 1668247156.
    EXPECT_EQ(transportName(fourCharCode("cont")), "transport 1668247156");
    EXPECT_EQ(transportName(0), "transport 0");
}

TEST(DiagnosticsReportPieces, FlagsAndVersionsFallBackWhenNothingIsStored) {
    auto& defaults = UserDefaults::standard();
    // The second argument counts only while nothing is stored under the key. Both keys are
    // therefore asked before they are set, and afterwards each stored value is the opposite of its
    // fallback.
    EXPECT_EQ(flag("menuBarIconEnabled", true), "an");
    EXPECT_EQ(flag("debugServerEnabled", false), "aus");
    defaults.set("menuBarIconEnabled", false);
    // Stored as an integer, not as a boolean: a 1 has to read as switched on too.
    defaults.set("debugServerEnabled", std::int64_t{1});
    EXPECT_EQ(flag("menuBarIconEnabled", true), "aus");
    EXPECT_EQ(flag("debugServerEnabled", false), "an");

    MainBundle::overrideInfoForTesting(PlistDictionary{});
    EXPECT_EQ(appVersion(), "0.0 (-)");
    // The short version is an integer here and so counts as absent, which leaves "0.0". The build
    // number is a string and is taken, so each half falls back by itself.
    MainBundle::overrideInfoForTesting(
        PlistDictionary{{"CFBundleShortVersionString", std::int64_t{3}}, {"CFBundleVersion", "77"}});
    EXPECT_EQ(appVersion(), "0.0 (77)");
}

/// A running patch on the simulated hardware, the report of it compared line by line with a golden file.
class DiagnosticsReportTest : public test::GraphStoreTest {
protected:
    // Times in the report must not depend on the zone of the machine running the test. Setting TZ
    // alone is not enough to rely on: tzset() makes the C library take the new value over.
    DiagnosticsReportTest() {
        if (const char* zone = getenv("TZ")) savedZone_ = zone;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // The environment belongs to the whole process, so later tests would otherwise inherit UTC. A
    // variable that was not set before is removed again, since an empty TZ is not the same as
    // none.
    ~DiagnosticsReportTest() override {
        if (savedZone_) setenv("TZ", savedZone_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

    // Fixed system details, handed to collect() in place of the real machine's, so that the
    // expected text holds everywhere.
    static Host host() { return {"Debian GNU/Linux 12 (bookworm) (Kernel 6.1.0-18-amd64)", "Testrechner", {"de-DE", "en"}, "de_DE"}; }

private:
    // Empty when TZ was not set as the fixture was built; the destructor then unsets it.
    std::optional<std::string> savedZone_;
};

// An unreadable file gives an empty text, so the comparison fails and prints the whole report
// instead of the test stopping on an exception.
std::string golden(const char* name) {
    return FileIO::readText(std::filesystem::path(FW_APP_TEST_DATA) / "DeviceStore/Golden" / name).value_or("");
}

// Private aggregates are named with fresh UUIDs, and their object ids depend on what ran before.
std::string withoutUUIDs(const std::string& text) {
    // Only upper-case hex digits match; an identifier printed in lower case would stay in the text
    // and break the comparison.
    static const std::regex uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    // The trailing space is part of the match, so the replacement has to put it back.
    static const std::regex objectID("Aggregate [0-9]+ ");
    return std::regex_replace(std::regex_replace(text, uuid, "<UUID>"), objectID, "Aggregate <ID> ");
}

// Each section gets ordinary entries along with its edge cases, so a change to the layout shows up
// as a difference in the golden file. That file must already contain <UUID> and <ID> where
// withoutUUIDs() puts them.
TEST_F(DiagnosticsReportTest, ReportOfARunningPatchMatchesTheGoldenFile) {
    registerBuiltInAudioUnits();
    MainBundle::overrideInfoForTesting(
        PlistDictionary{{"CFBundleShortVersionString", "2.4.1"}, {"CFBundleVersion", "318"}});
    auto& defaults = UserDefaults::standard();
    defaults.set("ioBufferFrames", std::int64_t{512});
    defaults.set("gainTaperLinear", true);
    defaults.set("graphViewMode", "matrix");
    defaults.set("appLanguage", "");

    auto mic = inputDevice("usb-mic");
    mic.name = "Studio-Mikrofon";
    mic.transport = HALTransport::usb;
    addDevice(mic);
    addDevice(outputDevice("speakers"));
    auto headset = inputDevice("headset");
    headset.name = "Headset";
    // Output streams on top of what inputDevice() sets up make this a device for both directions,
    // so it can be the default input and the default output below.
    headset.outputStreams = {2};
    headset.transport = HALTransport::bluetooth;
    // A rate that is not a whole number, so the golden file also fixes how fractions are printed.
    headset.sampleRate = 44100.9;
    addDevice(headset);
    // Given no streams here, and a transport without a name of its own, which transportName()
    // prints as a number.
    SimulatedDeviceSpec silent;
    silent.uid = "silent";
    silent.name = "Ohne Kanäle";
    silent.transport = fourCharCode("cont");
    addDevice(silent);
    hardware.setDefaultInputDevice("headset");
    hardware.setDefaultOutputDevice("headset");

    SimulatedPlugIn delay{.description = {fourCharCode("aufx"), fourCharCode("tdly"), fourCharCode("Acme")},
                          .name = "Acme: Tape Delay",
                          .version = 0x00010203,
                          .alsoListedUnder = {fourCharCode("aumf")},
                          .userInterface = SimulatedPlugIn::UserInterface::delivered,
                          .sandboxSafe = true,
                          .location = "/usr/lib/audio-plugins/TapeDelay.component/"};
    // The same effect under a second code is listed once.
    SimulatedPlugIn delayAgain = delay;
    delayAgain.description.componentSubType = fourCharCode("tdl2");
    SimulatedPlugIn vocoder{.description = {fourCharCode("aumf"), fourCharCode("vcdr"), fourCharCode("Acme"), 4},
                            .name = "Acme: Vocoder"};
    // Kept in a named array so that the subscriptions last until the report has been collected.
    const Subscription installed[] = {SimulatedPlugIn::install(delay), SimulatedPlugIn::install(delayAgain),
                                      SimulatedPlugIn::install(vocoder)};

    // Seven reports are two more than the section lists, as its heading speaks of the newest five.
    for (int n = 1; n <= 7; ++n)
        FileIO::writeAtomically(Paths::diagnosticReports() / fmt::format("Ferrowave-2026-01-0{}.ips", n), "{}");
    // Lies in the same folder but begins with another program's name.
    FileIO::writeAtomically(Paths::diagnosticReports() / "Other-2026-01-09.ips", "{}");

    PatchConfig config{.id = UUID::fromString("6B1F0C2E-5D1A-4C53-9B7E-2F3A1D4E5C6B").value(), .name = "Studio"};
    // One source of each kind: a muted device, an app, and an AirPlay receiver without a display
    // name.
    config.sources = {PatchEndpoint{.uid = "usb-mic", .displayName = "Mikrofon", .muted = true},
                      PatchEndpoint{.uid = "org.example.player7", .kind = PatchEndpoint::Kind::app,
                                    .displayName = "Player"},
                      PatchEndpoint{.uid = "airplay:living-room", .kind = PatchEndpoint::Kind::airplay}};
    config.sinks = {PatchEndpoint{.uid = "speakers", .displayName = "Lautsprecher"},
                    PatchEndpoint{.uid = "headset", .displayName = "Headset", .enabled = false}};
    auto store = makeStore(config);
    publishOwnDevice(*store);
    showDevices(*store);
    FilterSlot loading{.descriptor = {.name = "Tape Delay", .manufacturerName = "Acme"}, .enabled = false};
    FilterSlot failed{.descriptor = {.name = "Kaputt", .manufacturerName = "Acme"}, .loadFailed = true};
    FilterSlot gain = gainSlot(1.0f);
    gain.descriptor.manufacturerName = "Test";
    test::internals(*store).setChains({FilterChain{.name = "Stimme", .slots = {gain, failed}}});
    start(*store);
    // Stops here if the patch did not start, because comparing a stopped patch with the golden
    // file would only give a long, misleading difference.
    ASSERT_TRUE(store->isRunning());
    // An effect added while the patch runs, its unit still on the way.
    test::internals(*store).setChains({FilterChain{.name = "Stimme", .slots = {gain, loading, failed}},
                      FilterChain{.name = "Leer", .enabled = false}});
    test::internals(*store).setExcludedSourceUIDs({"usb-mic"});
    test::internals(*store).setWarning("Sample-Raten ungleich");
    // Never started, so the report covers a stopped patch beside the running one.
    auto stopped = makeStore(PatchConfig{.name = "Chat"});

    // Setting up and starting the patch may have logged lines of its own; dropping them leaves the
    // three below.
    FWLog::forgetRecent();
    FWLog::info(FWLog::Category::graph, "rebuild[Studio] ← Start");
    // Moves the virtual clock so that the next line carries a time 1.25 seconds after the first.
    VirtualTime::advance(std::chrono::milliseconds(1250));
    FWLog::warn(FWLog::Category::watchdog, "stall[Studio] Ausgabe steht");
    FWLog::error(FWLog::Category::app, "devices.json nicht gesichert");

    // The description has blanks around it, an indented line and an empty line in the middle, so
    // the golden file settles what is trimmed and what is kept.
    const std::string report =
        collect({store.get(), stopped.get()}, "\n  Knackt beim Umschalten.\n\n  Seit gestern.  \n\t", host());
    EXPECT_EQ(withoutUUIDs(report), golden("DiagnosticsReport.txt"));
}

TEST_F(DiagnosticsReportTest, ABlankDescriptionAndNoPatchesLeaveTheirFallbacks) {
    const std::string report = collect({}, " \n\t\n ", host());
    // The system heading follows the title directly, which shows that a description of nothing but
    // white space gets no section.
    EXPECT_THAT(report, ::testing::StartsWith("Ferrowave Diagnosebericht\n" + std::string(48, '=') + "\n\n── System "));
    EXPECT_THAT(report, ::testing::HasSubstr("── Patches ─────────────────────────────────\n(keine virtuellen Geräte)\n"));
    EXPECT_THAT(report, ::testing::HasSubstr("Treiber:  1.0.0\n"));
    // With no app language stored the app follows the system, whose language is the first of the
    // host's list.
    EXPECT_THAT(report, ::testing::HasSubstr("Sprache:  App=wie System · System=de-DE · Locale=de_DE\n"));
    EXPECT_THAT(report, ::testing::HasSubstr(" neueste 5) ────\n(keine)\n"));
    // Without any preferred language the system's is shown as a question mark.
    EXPECT_THAT(collect({}, "", Host{.localeIdentifier = "C"}), ::testing::HasSubstr("System=? · Locale=C\n"));
}

TEST_F(DiagnosticsReportTest, TheLogFileSectionReachesBackOverRotatedFilesOldestFirst) {
    // An earlier run's lines, already rotated, and this run's line written through the log's own file.
    const auto file = Paths::logFile();
    // The higher generation is the older one: generation 2 is read first, then 1, then the current
    // file, so the lines come out in the order they were written.
    FileIO::writeAtomically(LogFile::generation(file, 2), std::string_view("alt 1\nalt 2\n"));
    FileIO::writeAtomically(LogFile::generation(file, 1), std::string_view("vorher ❌ devices.json nicht gesichert\n"));
    // The file is open just for this one line and closed again before the report reads it.
    LogBackend::openFile(file);
    FWLog::info(FWLog::Category::app, "jetzt");
    LogBackend::closeFile();

    // The time can be expected to the millisecond because it comes from the virtual clock, which
    // this test does not advance.
    EXPECT_THAT(collect({}, "", host()),
                ::testing::EndsWith("── Log-Datei (letzte 1000 Zeilen) ──────────\nalt 1\nalt 2\n"
                                    "vorher ❌ devices.json nicht gesichert\n"
                                    "2026-01-01T00:00:00.000Z design.kelvane.Ferrowave[app] default: jetzt\n"));
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class DiagnosticsReportOfTheDevices : public test::DevicesStoreTest {};

// collectLater() returns before the report exists. The log files are read on another queue, and
// the finished text is handed to the callback on the main queue.
TEST_F(DiagnosticsReportOfTheDevices, IsBuiltWithoutTheMainQueueWaitingForTheFiles) {
    FileIO::writeAtomically(LogFile::generation(Paths::logFile(), 1), std::string_view("vorher\n"));
    auto devices = makeDevices();
    std::optional<std::string> report;
    collectLater(*devices, "Knackt.", [&](std::string text) {
        EXPECT_TRUE(DispatchQueue::main().isCurrent());
        report = std::move(text);
    });
    EXPECT_FALSE(report) << "the files are read on the save queue";

    // Runs the work waiting on the queues, both the reading and the way back to the main queue.
    VirtualTime::runPending();
    ASSERT_TRUE(report);
    EXPECT_THAT(*report, ::testing::StartsWith("Ferrowave Diagnosebericht\n"));
    EXPECT_THAT(*report, ::testing::HasSubstr(header("Beschreibung") + "Knackt.\n"));
    // The empty list of crash reports stands right before the log heading, which also fixes the
    // order of the two sections.
    EXPECT_THAT(*report, ::testing::HasSubstr("(keine)\n" + header("Logs (letzte 500)")));
    EXPECT_THAT(*report, ::testing::EndsWith(header("Log-Datei (letzte 1000 Zeilen)") + "vorher\n"));
}

}  // namespace
}  // namespace fw
