// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <thread>

#include "App/DeviceStore/ConfigTransfer.hpp"
#include "App/DeviceStore/ConfigTransferUI.hpp"
#include "App/DeviceStore/DiagnosticsReport.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "App/DeviceStore/DriverTestSupport.hpp"
#include "App/EffectEditors/AUPresetStore.hpp"
#include "App/PatchModel/CardColumns.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

namespace fs = std::filesystem;
using namespace ConfigTransfer;
using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

// Checks the export archive from its text form up to the commands a user runs: decoding and its
// refusals, settings, preset files, backups, profiles, and the import into a device store. The
// first tests call the functions of ConfigTransfer alone; those on ConfigTransferDevicesTest add a
// store with patches from its file. An import passes through decoding, then a backup of the
// present state, then the replacement, and many checks are about nothing changing when an early
// stage fails. The tests share the data folder, the user defaults and the environment variable
// FERROWAVE_HOME, so a test that redirects the variable has to set it back. Delayed work runs when
// the virtual clock is advanced, except in the one test that switches it off.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string text(const std::vector<std::uint8_t>& data) { return {data.begin(), data.end()}; }

/// What decoding `text` gives: "ok" or the error's message.
std::string decodeOutcome(std::string_view json) {
    // Only TransferError is caught. An exception of another type, such as one from the JSON
    // parser, would escape and fail the test, so the cases also show that decoding turns such
    // errors into its own.
    try {
        (void)decode(bytes(json));
        return "ok";
    } catch (const TransferError& error) {
        return error.description();
    }
}

constexpr const char* notAnExportText = "Diese Datei ist kein Ferrowave-Export.";

TEST(ConfigTransferArchive, DecodingAcceptsOlderVersionsAndRejectsWhatIsNoArchiveWithTheExactMessages) {
    // The version goes in without quotes, so "1.5" becomes a JSON number and not a string. What is
    // passed as rest follows the devices and has to bring its own leading comma; doubled braces
    // are how fmt writes a single one.
    const auto archive = [](std::string_view format, std::string_view version, std::string_view rest) {
        return fmt::format(R"({{"format":"{}","version":{},"exportedAt":"2026-01-01T00:00:00Z","appVersion":"1.0",)"
                           R"("devices":[{{"name":"Chat"}}]{}}})",
                           format, version, rest);
    };
    const std::string settingsAndPresets = R"(,"settings":{"uiZoomV2":1.25},"presets":[])";
    // Version 1 is the one written today, 0 passes as older, and 2 and 17 are named in the message
    // as newer. The remaining rows each spoil one thing in an otherwise good archive: a missing
    // part, a fractional version, a null or a list as a setting, or preset data that is not
    // base64.
    const struct {
        std::string json;
        std::string outcome;
    } cases[] = {
        {archive("ferrowave-export", "1", settingsAndPresets), "ok"},
        {archive("ferrowave-export", "0", settingsAndPresets), "ok"},
        {archive("ferrowave-export", "2", settingsAndPresets),
         "Export aus neuerer Ferrowave-Version (Format 2) — bitte App aktualisieren."},
        {archive("ferrowave-export", "17", settingsAndPresets),
         "Export aus neuerer Ferrowave-Version (Format 17) — bitte App aktualisieren."},
        // A file that is not an archive at all is not reported as a newer one.
        {archive("something-else", "2", settingsAndPresets), notAnExportText},
        {archive("ferrowave-export", "1", R"(,"settings":{})"), notAnExportText},
        {archive("ferrowave-export", "1", R"(,"presets":[])"), notAnExportText},
        {archive("ferrowave-export", "1.5", settingsAndPresets), notAnExportText},
        {archive("ferrowave-export", "1", R"(,"settings":{"x":null},"presets":[])"), notAnExportText},
        {archive("ferrowave-export", "1", R"(,"settings":{"x":[1]},"presets":[])"), notAnExportText},
        {archive("ferrowave-export", "1", R"(,"settings":{},"presets":[{"path":"a.plist","data":"*"}])"),
         notAnExportText},
        {R"({"format":"ferrowave-export","version":1})", notAnExportText},
        {"[]", notAnExportText},
        {"not json", notAnExportText},
        // Nested far too deep, or cut short by a NUL byte: refused, never a crash.
        {archive("ferrowave-export", "1", R"(,"settings":{},"presets":[],"x":)" + std::string(100'000, '[') +
                                              std::string(100'000, ']')),
         notAnExportText},
        {archive("ferrowave-export", "1", settingsAndPresets) + std::string(1, '\0') + "garbage", notAnExportText},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeOutcome(c.json), c.outcome) << c.json;
}

// What the start would not load from the patch file, or two items of one kind under one id (an edit
// aimed at the second would reach the first), is refused before anything is replaced.
TEST(ConfigTransferArchive, PatchesTheStartWouldNotLoadOrThatShareAnIdAreRefused) {
    const UUID shared = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000F1");
    // The patches are encoded first and judged on the way back in. Encoding therefore has to let
    // duplicates through, and the refusal comes from decoding, where a file from outside would
    // meet it.
    const auto outcome = [](std::vector<PatchConfig> patches) {
        return decodeOutcome(text(encode(Archive{.exportedAt = "2026-01-01T00:00:00Z", .devices = std::move(patches)})));
    };
    const auto patch = [](const char* name) { return PatchConfig{.name = name}; };
    // The faulty patch stands second, behind a sound one, so a check that looks at the first patch
    // alone, or names the wrong patch in its message, is noticed.
    const auto twice = [&](auto change) {
        PatchConfig p = patch("Chat");
        change(p);
        return std::vector{patch("Musik"), p};
    };
    const std::string refused = "Dieser Ferrowave-Export lässt sich nicht übernehmen: ";
    const std::string id = shared.uuidString();
    // Sources and outputs are compared by uid, the other items by id, and within one patch: two
    // filters clash even when they sit in different chains, while the last row lets two patches
    // use the same chain id. The two routes lead to different outputs, so their id is all they
    // share.
    const struct {
        const char* label;
        std::vector<PatchConfig> patches;
        std::string outcome;
    } cases[] = {
        {"one patch", {patch("Chat")}, "ok"},
        {"no patches", {}, refused + "Er enthält keine virtuellen Geräte."},
        {"patches", {PatchConfig{.id = shared, .name = "A"}, PatchConfig{.id = shared, .name = "B"}},
         refused + "Zwei virtuelle Geräte haben dieselbe ID (" + id + "): „A“ und „B“."},
        {"sources", twice([](PatchConfig& p) { p.sources = {PatchEndpoint{.uid = "mic"}, PatchEndpoint{.uid = "mic"}}; }),
         refused + "Zwei Quellen von „Chat“ haben dieselbe Kennung (mic)."},
        {"outputs", twice([](PatchConfig& p) { p.sinks = {PatchEndpoint{.uid = "spk"}, PatchEndpoint{.uid = "spk"}}; }),
         refused + "Zwei Ausgänge von „Chat“ haben dieselbe Kennung (spk)."},
        {"chains", twice([&](PatchConfig& p) { p.chains = {{.id = shared}, {.id = shared}}; }),
         refused + "Zwei Ketten von „Chat“ haben dieselbe Kennung (" + id + ")."},
        {"filters of two chains",
         twice([&](PatchConfig& p) { p.chains = {{.filters = {{.id = shared}}}, {.filters = {{.id = shared}}}}; }),
         refused + "Zwei Filter von „Chat“ haben dieselbe Kennung (" + id + ")."},
        {"routes", twice([&](PatchConfig& p) { p.routes = {{.id = shared, .toUID = "a"}, {.id = shared, .toUID = "b"}}; }),
         refused + "Zwei Routen von „Chat“ haben dieselbe Kennung (" + id + ")."},
        {"link groups", twice([&](PatchConfig& p) { p.linkGroups = {{.id = shared}, {.id = shared}}; }),
         refused + "Zwei Gruppen von „Chat“ haben dieselbe Kennung (" + id + ")."},
        {"one id in two patches' chains", {PatchConfig{.name = "A", .chains = {{.id = shared}}},
                                           PatchConfig{.name = "B", .chains = {{.id = shared}}}},
         "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.patches), c.outcome) << c.label;
}

TEST(ConfigTransferArchive, EncodesPrettyPrintedWithEveryObjectsKeysSortedAndReadsBackWhatItWrote) {
    Archive archive{.exportedAt = "2026-01-01T00:00:00Z", .appVersion = "0.1.0"};
    archive.devices.push_back(PatchConfig{.name = "Chat Clean", .sources = {PatchEndpoint{.uid = "mic"}}});
    archive.settings = {{"uiZoomV2", 1.25}, {"ioBufferFrames", std::int64_t{512}}, {"graphViewMode", "matrix"},
                        {"feedbackSoundsEnabled", false}};
    // The bytes include a zero and 0xFF, so they could not travel as text. In base64 the first
    // three, 62 70 00, become YnAA and the last, FF, becomes /w==, which is the value expected
    // below.
    archive.presets = {{"Fwtc-awde/Sanft.plist", {0x62, 0x70, 0x00, 0xFF}}};

    const std::string json = text(encode(archive));
    // The raw text is checked here, before parsing, for the indent of two spaces and for
    // "appVersion" standing ahead of "devices".
    EXPECT_THAT(json, ::testing::StartsWith("{\n  \"appVersion\": \"0.1.0\",\n  \"devices\": ["));
    const auto isSorted = [](const Json& object) {
        std::vector<std::string> keys;
        for (const auto& item : object.items()) keys.push_back(item.key());
        return std::is_sorted(keys.begin(), keys.end());
    };
    const Json parsed = Json::parse(json);
    EXPECT_TRUE(isSorted(parsed));
    EXPECT_TRUE(isSorted(parsed["devices"][0]));
    EXPECT_TRUE(isSorted(parsed["devices"][0]["sources"][0]));
    EXPECT_EQ(parsed["presets"][0], Json::parse(R"({"data":"YnAA/w==","path":"Fwtc-awde/Sanft.plist"})"));

    const Archive back = decode(encode(archive));
    EXPECT_EQ(back.format, "ferrowave-export");
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(JsonCoding::encode(back.devices), JsonCoding::encode(archive.devices));
    EXPECT_EQ(back.settings, archive.settings);
    EXPECT_EQ(back.presets, archive.presets);
}

// Each row follows one setting from the defaults into the archive and back. A whole double loses
// its type on the way: 1.0 is written as 1 and returns as an integer, and 1e15 likewise, while
// 1.25 stays a double. The rows without exported text are a NaN, which JSON cannot express, raw
// data, and a plain boolean whose key is not among those that travel, so its type is not what
// keeps it back.
TEST(ConfigTransferSettings, EachWhitelistedSettingTravelsWithItsTypeAndNothingElseTravels) {
    auto& defaults = UserDefaults::standard();
    const struct {
        const char* key;
        PlistValue stored;
        const char* exported;  // the archive's JSON value; empty when the setting is left out
        PlistValue imported;
    } cases[] = {
        {"uiZoomV2", 1.0, "1", std::int64_t{1}},
        {"drawerHeight", 1.25, "1.25", 1.25},
        {"ioBufferFrames", std::int64_t{512}, "512", std::int64_t{512}},
        {"primeFrames", 1e15, "1000000000000000", std::int64_t{1'000'000'000'000'000}},
        {"feedbackSoundsEnabled", false, "false", false},
        {"pluginsOutOfProcess", true, "true", true},
        {"graphViewMode", "matrix", "\"matrix\"", "matrix"},
        {"graphGridGapV1", std::numeric_limits<double>::quiet_NaN(), "", {}},
        {"laneHeightsV1", PlistData{1, 2}, "", {}},
        {"gainTaperLinear", true, "", {}},
    };
    for (const auto& c : cases) defaults.set(c.key, c.stored);

    // One patch: an archive without any is refused before its settings are looked at.
    Archive archive = makeArchive({PatchConfig{.name = "Chat"}});
    const Json settings = Json::parse(text(encode(archive)))["settings"];
    for (const auto& c : cases) {
        if (*c.exported == '\0') {
            EXPECT_FALSE(settings.contains(c.key)) << c.key;
        } else {
            // A missing key yields a null here, whose text differs from the expected one, so the
            // check fails with the key's name instead of throwing. Comparing the text also tells 1
            // from 1.0.
            EXPECT_EQ(settings.value(c.key, Json()).dump(), c.exported) << c.key;
        }
    }

    // The defaults are emptied first, so a value found afterwards can only have come from the
    // archive.
    for (const auto& c : cases) defaults.remove(c.key);
    // The export left this key out, so it is put into the archive by hand. An archive made
    // elsewhere may hold it too, and it must not reach the defaults.
    archive.settings.emplace("gainTaperLinear", true);
    applySettings(decode(encode(archive)).settings);
    for (const auto& c : cases) {
        if (*c.exported == '\0') {
            EXPECT_FALSE(defaults.object(c.key)) << c.key;
        } else {
            EXPECT_EQ(defaults.object(c.key), c.imported) << c.key;
        }
    }
}

TEST(ConfigTransferPresets, ArchivePathsNeverLeadOutOfThePresetsFolder) {
    const fs::path folder = AUPresetStore::folder();
    // A path is resolved first and judged by where it ends: "a/../b.plist" is b.plist inside the
    // folder and is allowed, while "a/../../other/x.plist" ends one level above it. "." and "a/.."
    // name the presets folder itself and "a/" a folder below it, so none of them can be a file to
    // write.
    const struct {
        const char* path;
        std::optional<fs::path> target;
    } cases[] = {
        {"Fwtc-awde/Sanft.plist", folder / "Fwtc-awde/Sanft.plist"},
        {"a/../b.plist", folder / "b.plist"},
        {"./a//b.plist", folder / "a/b.plist"},
        {"../../x.plist", std::nullopt},
        {"a/../../other/x.plist", std::nullopt},
        {"/etc/x.plist", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
        {"a/..", std::nullopt},
        {"a/", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(presetTarget(c.path), c.target) << c.path;
}

TEST(ConfigTransferPresets, RestoringWritesInsideTheFolderOnlyAndKeepsPresetsTheArchiveLacks) {
    const fs::path folder = AUPresetStore::folder();
    const fs::path outside = test::testHome() / "outside";
    fs::create_directories(outside);
    fs::create_directories(folder);
    // By its text "link/escape.plist" stays inside the presets folder; it leads out only once the
    // link is followed. Checking the path's words alone would let this one through.
    fs::create_directory_symlink(outside, folder / "link");
    FileIO::writeAtomically(folder / "kept.plist", std::string_view("old"));

    // Refused and accepted entries alternate, so a refused one must be skipped without ending the
    // restore: the last entry still has to arrive.
    restorePresets({{"../../x.plist", {1}},
                    {"a/../b.plist", {2}},
                    {"link/escape.plist", {3}},
                    {"/tmp/absolute.plist", {4}},
                    {"Unit/p.plist", {5}}});

    EXPECT_EQ(FileIO::read(folder / "b.plist"), std::vector<std::uint8_t>{2});
    EXPECT_EQ(FileIO::read(folder / "Unit/p.plist"), std::vector<std::uint8_t>{5});
    EXPECT_EQ(FileIO::readText(folder / "kept.plist"), "old");
    EXPECT_TRUE(fs::is_empty(outside));
    // This is where "../../x.plist" would land if it were followed. The next check covers the
    // other mistake, dropping the leading slash of an absolute path and writing it below the
    // folder.
    EXPECT_FALSE(fs::exists(folder.parent_path().parent_path() / "x.plist"));
    EXPECT_FALSE(fs::exists(folder / "tmp/absolute.plist"));
}

TEST(ConfigTransferPresets, CollectsEveryPlistFileBelowTheFolderWithItsRelativePath) {
    // Nothing has been stored yet, and collecting must then give an empty list rather than an
    // error.
    EXPECT_TRUE(collectPresets().empty());
    const fs::path folder = AUPresetStore::folder();
    FileIO::writeAtomically(folder / "Unit A/Warm.plist", std::string_view("a"));
    FileIO::writeAtomically(folder / ".hidden/Dark.plist", std::string_view("b"));
    FileIO::writeAtomically(folder / "Top.plist", std::string_view("c"));
    FileIO::writeAtomically(folder / "Unit A/Notes.txt", std::string_view("x"));
    // The ending is compared with its case, so .PLIST is not collected. Hidden folders, in
    // contrast, are searched like others.
    FileIO::writeAtomically(folder / "Unit A/Upper.PLIST", std::string_view("x"));

    std::vector<std::string> paths;
    for (const auto& preset : collectPresets()) paths.push_back(preset.path + "=" + text(preset.data));
    // Reading a folder gives its entries in no fixed order, so the comparison leaves the order
    // open.
    EXPECT_THAT(paths, UnorderedElementsAre("Unit A/Warm.plist=a", ".hidden/Dark.plist=b", "Top.plist=c"));
}

TEST(ConfigTransferBackup, BackupsWithinOneSecondGetTheirOwnFilesAndAFailedOneIsReported) {
    // The virtual clock does not move between these calls, so all three get the same time in their
    // name. The first keeps the plain name and the counting starts with -2; without it a later
    // backup would replace an earlier one.
    const auto first = writeBackup(bytes("first"));
    const auto second = writeBackup(bytes("second"));
    const auto third = writeBackup(bytes("third"));
    EXPECT_EQ(first, Paths::applicationSupport() / "backup-2026-01-01T00-00-00Z.ferrowave");
    EXPECT_EQ(second, Paths::applicationSupport() / "backup-2026-01-01T00-00-00Z-2.ferrowave");
    EXPECT_EQ(third, Paths::applicationSupport() / "backup-2026-01-01T00-00-00Z-3.ferrowave");
    EXPECT_EQ(FileIO::readText(first), "first");
    EXPECT_EQ(FileIO::readText(second), "second");

    // A data folder that cannot be made: a file stands where it belongs.
    FileIO::writeAtomically(test::testHome() / "blocker", std::string_view());
    // The data folder now lies below a regular file, so creating it fails whatever the permissions
    // are, even for a privileged user.
    setenv("FERROWAVE_HOME", (test::testHome() / "blocker/home").c_str(), 1);
    try {
        writeBackup(bytes("lost"));
        // ADD_FAILURE records the failure and goes on, so the variable is still set back below. It
        // belongs to the whole process, and tests that run later would otherwise look for their
        // data under the blocker.
        ADD_FAILURE() << "a backup that was not written was reported as written";
    } catch (const TransferError& error) {
        EXPECT_EQ(error.kind(), TransferError::Kind::backupFailed);
        EXPECT_THAT(error.description(), ::testing::StartsWith("Die aktuelle Konfiguration ließ sich nicht sichern ("));
    }
    setenv("FERROWAVE_HOME", test::testHome().c_str(), 1);
}

TEST(ConfigTransferProfiles, ProfilesAreListedByNameAsReadersSortAndSavedWithoutSlashes) {
    EXPECT_TRUE(listProfiles().empty());
    // The last three names are no profiles: two have another ending, and ".ferrowave" has nothing
    // in front of it that could serve as a name.
    for (const char* file : {"b.ferrowave", "A.ferrowave", "c.ferrowave", "Äpfel.ferrowave", "notes.txt",
                             "d.ferrowave.bak", ".ferrowave"})
        FileIO::writeAtomically(profilesFolder() / file, std::string_view("{}"));
    // Plain byte order would give A, b, c, Äpfel: capitals before small letters and the umlaut
    // last. The list follows the order of a reader instead.
    EXPECT_THAT(listProfiles(), ElementsAre("A", "Äpfel", "b", "c"));

    EXPECT_EQ(profileFileForSaving("Live/Show"), profilesFolder() / "Live-Show.ferrowave");
    deleteProfile("b");
    // A name that contains a path must not be followed to a file, so c is still listed afterwards.
    // Deleting a profile that does not exist is no error.
    deleteProfile("../profiles/c");
    deleteProfile("missing");
    EXPECT_THAT(listProfiles(), ElementsAre("A", "Äpfel", "c"));
}

}  // namespace
}  // namespace fw

namespace fw {
namespace {

using namespace ConfigTransfer;

/// A device store on the simulated hardware with patches from its file, to export, import and keep as
/// profiles.
class ConfigTransferDevicesTest : public test::DevicesStoreTest {
protected:
    // The file is decoded like an import, so a backup or export that could not be imported again
    // fails here. value() throws when the file cannot be read.
    static std::vector<PatchConfig> archivedPatches(const std::filesystem::path& file) {
        return decode(FileIO::read(file).value()).devices;
    }

    static std::vector<std::filesystem::path> backups() {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(Paths::applicationSupport()))
            if (entry.path().filename().string().starts_with("backup-")) files.push_back(entry.path().filename());
        // Sorting makes the order independent of the folder's. It is not the order of time: '-'
        // comes before '.', so within one second the name ending in -2 stands ahead of the plain
        // one, and index 0 is the later backup.
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(ConfigTransferDevicesTest, AnExportImportedIntoAFreshDataFolderBringsBackPatchesPresetsAndSettings) {
    writeDevicesFile({named("Chat"), named("Musik")});
    auto devices = makeDevices();
    FileIO::writeAtomically(AUPresetStore::folder() / "Fwtc-awde/Sanft.plist", PlistValue(PlistDictionary{}).toBinary());
    UserDefaults::standard().set("uiZoomV2", 1.25);
    UserDefaults::standard().set("feedbackSoundsEnabled", false);
    const auto exported = exportData(*devices);
    // The first store is gone before its files are removed, so the next one is alone on the fresh
    // folder.
    devices.reset();

    // A fresh data folder: no patches file, no presets, no settings.
    std::filesystem::remove_all(Paths::applicationSupport() / "presets");
    std::filesystem::remove(devicesFile());
    UserDefaults::standard().removeAll();
    devices = makeDevices();
    // Without a patches file the store starts with this one patch. It shows that the old patches
    // are really gone and that the names found after the import come from the archive.
    ASSERT_EQ(names(*devices), std::vector<std::string>{"Chat Clean"});

    importData(exported, *devices);
    EXPECT_EQ(names(*devices), (std::vector<std::string>{"Chat", "Musik"}));
    EXPECT_EQ(devices->runningCount(), 0);
    EXPECT_EQ(FileIO::read(AUPresetStore::folder() / "Fwtc-awde/Sanft.plist"), PlistValue(PlistDictionary{}).toBinary());
    EXPECT_EQ(UserDefaults::standard().doubleValue("uiZoomV2"), 1.25);
    EXPECT_EQ(UserDefaults::standard().boolValue("feedbackSoundsEnabled"), false);
    // Saving is delayed; half a second on the virtual clock is enough for the patches file to be
    // written.
    VirtualTime::advance(std::chrono::milliseconds(500));
    EXPECT_EQ(names(storedPatches()), (std::vector<std::string>{"Chat", "Musik"}));

    // The configuration from before each import is kept, also for two imports within one second.
    importData(exported, *devices);
    ASSERT_EQ(backups(), (std::vector<std::filesystem::path>{"backup-2026-01-01T00-00-00Z-2.ferrowave",
                                                             "backup-2026-01-01T00-00-00Z.ferrowave"}));
    EXPECT_EQ(names(archivedPatches(Paths::applicationSupport() / backups()[1])), std::vector<std::string>{"Chat Clean"});
    EXPECT_EQ(names(archivedPatches(Paths::applicationSupport() / backups()[0])),
              (std::vector<std::string>{"Chat", "Musik"}));
}

// Imported and loaded patches see their devices at once, and one that was running plays again, as
// it would after a restart.
TEST_F(ConfigTransferDevicesTest, ImportedPatchesFindTheirDevicesAndResumeWhenTheyWereRunning) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    writeDevicesFile({PatchConfig{.name = "Live", .sources = {device("mic")}, .sinks = {device("spk")}, .running = true}});
    auto devices = makeDevices();
    const auto exported = exportData(*devices);
    saveProfile("Live", *devices);

    for (const bool profile : {false, true}) {
        SCOPED_TRACE(profile ? "profile" : "import");
        devices->replaceAllDevices({named("Anders")});
        if (profile)
            loadProfile("Live", *devices);
        else
            importData(exported, *devices);
        const GraphStore& live = *devices->devices().front();
        // The devices are checked before the clock moves, as they must be known as soon as the
        // import returns. Playing may take up to a second, so it is checked after the advance.
        EXPECT_TRUE(std::ranges::any_of(live.inputs(), [](const AudioDevice& d) { return d.uid == "mic"; }));
        VirtualTime::advance(std::chrono::seconds(1));
        EXPECT_TRUE(live.isRunning());
    }
}

TEST_F(ConfigTransferDevicesTest, NothingIsReplacedWhenTheArchiveIsRejectedOrTheBackupCannotBeWritten) {
    writeDevicesFile({named("Chat")});
    auto devices = makeDevices();
    // The archive carries a patch and a setting, so an import that stopped halfway would show in
    // either of them.
    Archive archive{.devices = {named("Fremd")}, .settings = {{"uiZoomV2", 2.0}}};
    archive.version = 2;
    // The version is checked before the backup is made, so a refused archive leaves no backup file
    // either.
    EXPECT_THROW(importData(encode(archive), *devices), TransferError);
    EXPECT_TRUE(backups().empty());

    // The same archive is now acceptable, which leaves the backup as the one thing that can fail.
    archive.version = 1;
    FileIO::writeAtomically(test::testHome() / "blocker", std::string_view());
    setenv("FERROWAVE_HOME", (test::testHome() / "blocker/home").c_str(), 1);
    try {
        importData(encode(archive), *devices);
        ADD_FAILURE() << "the import went on without a backup";
    } catch (const TransferError& error) {
        EXPECT_EQ(error.kind(), TransferError::Kind::backupFailed);
    }
    setenv("FERROWAVE_HOME", test::testHome().c_str(), 1);
    // Patches and settings are untouched after both refusals: the backup has to succeed before the
    // first of them is replaced.
    EXPECT_EQ(names(*devices), std::vector<std::string>{"Chat"});
    EXPECT_FALSE(UserDefaults::standard().object("uiZoomV2"));
}

TEST_F(ConfigTransferDevicesTest, ProfilesAreSavedListedLoadedWithTheirPatchesOnlyAndDeleted) {
    writeDevicesFile({named("Live"), named("Talk")});
    auto devices = makeDevices();
    UserDefaults::standard().set("feedbackSoundsEnabled", false);
    FileIO::writeAtomically(AUPresetStore::folder() / "Unit/Show.plist", std::string_view("show"));
    saveProfile("Live/Show", *devices);
    // Saving again under the same name replaces the file: no error, and still one entry in the
    // list.
    saveProfile("Live/Show", *devices);
    EXPECT_THAT(listProfiles(), ElementsAre("Live-Show"));
    EXPECT_THROW(saveProfile("", *devices), std::invalid_argument);
    // The expected text runs on into the heading of the next section, so an additional line after
    // the last patch would break the match.
    EXPECT_THAT(DiagnosticsReport::collect(*devices, ""),
                ::testing::HasSubstr("\n• Live — aus\n    → Live [an]\n• Talk — aus\n    → Talk [an]\n\n── Audio-Geräte"));

    // The setting and the presets are changed after the profile was saved. If loading brought back
    // more than patches, the setting would be false again and the presets folder would exist.
    UserDefaults::standard().set("feedbackSoundsEnabled", true);
    std::filesystem::remove_all(AUPresetStore::folder());
    devices->replaceAllDevices({named("Anders")});
    loadProfile("Live-Show", *devices);
    EXPECT_EQ(names(*devices), (std::vector<std::string>{"Live", "Talk"}));
    EXPECT_EQ(UserDefaults::standard().boolValue("feedbackSoundsEnabled"), true);
    EXPECT_FALSE(std::filesystem::exists(AUPresetStore::folder()));
    // Loading a profile makes a backup as an import does, holding the patches that were there just
    // before.
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(names(archivedPatches(Paths::applicationSupport() / backups()[0])), std::vector<std::string>{"Anders"});

    // Saving turns the slash into a dash, loading does not: a profile is loaded by the name the
    // list shows, "Live-Show".
    EXPECT_THROW(loadProfile("Live/Show", *devices), FileError);
    EXPECT_THROW(loadProfile("Fehlt", *devices), FileError);
    deleteProfile("Live-Show");
    EXPECT_TRUE(listProfiles().empty());
}

TEST_F(ConfigTransferDevicesTest, TheCommandsAskBeforeImportingAndShowWhatFailed) {
    writeDevicesFile({named("Chat")});
    auto devices = makeDevices();
    test::ScriptedAlerts alerts;
    const auto file = test::testHome() / "Ferrowave.ferrowave";

    // No file stands for a file dialog that was cancelled. It must pass without an alert, since
    // the user already knows.
    ConfigTransferUI::runExport(*devices, alerts, std::nullopt);
    ConfigTransferUI::runExport(*devices, alerts, file);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(names(archivedPatches(file)), std::vector<std::string>{"Chat"});

    devices->replaceAllDevices({named("Anders")});
    // The answers are taken in order, each the index of a button: 1 is "Abbrechen" and 0 is
    // "Importieren". The first import therefore changes nothing and the second one goes through.
    alerts.answers = {1, 0};
    ConfigTransferUI::runImport(*devices, alerts, file);
    VirtualTime::advance(1s);
    EXPECT_EQ(names(*devices), std::vector<std::string>{"Anders"});
    ConfigTransferUI::runImport(*devices, alerts, file);
    VirtualTime::advance(1s);
    EXPECT_EQ(names(*devices), std::vector<std::string>{"Chat"});
    ASSERT_EQ(alerts.shown.size(), 2u);
    EXPECT_EQ(alerts.shown[0],
              (ModalAlert{"Konfiguration importieren?",
                          "Ersetzt alle virtuellen Geräte, Einstellungen und Presets. Die aktuelle Konfiguration wird "
                          "vorher als Sicherung abgelegt.",
                          {"Importieren", "Abbrechen"}}));

    FileIO::writeAtomically(test::testHome() / "other.json", std::string_view("{}"));
    // "{}" is valid JSON but no archive. The count of four below shows that it is refused without
    // the question: two questions so far, then one failure from this import and one from the
    // export.
    ConfigTransferUI::runImport(*devices, alerts, test::testHome() / "other.json");
    VirtualTime::advance(1s);
    // The target lies below the regular file just written, so the export has to fail.
    ConfigTransferUI::runExport(*devices, alerts, test::testHome() / "other.json/inside.ferrowave");
    ASSERT_EQ(alerts.shown.size(), 4u);
    EXPECT_EQ(alerts.shown[2], (ModalAlert{.title = "Import fehlgeschlagen: Diese Datei ist kein Ferrowave-Export.",
                                           .style = ModalAlert::Style::warning}));
    EXPECT_THAT(alerts.shown[3].title, ::testing::StartsWith("Export fehlgeschlagen: "));
    EXPECT_EQ(names(*devices), std::vector<std::string>{"Chat"});
}

// The window stays live: the file is read and checked, and after the question the backup and the
// presets are written, on the save queue; the main queue only takes the outcomes.
TEST_F(ConfigTransferDevicesTest, TheImportWorksOffTheMainQueueTellsItsStepsAndRefusesAHugeFileUnread) {
    writeDevicesFile({named("Chat")});
    auto devices = makeDevices();
    test::ScriptedAlerts alerts;
    const auto file = test::testHome() / "Ferrowave.ferrowave";
    ConfigTransferUI::runExport(*devices, alerts, file);
    devices->replaceAllDevices({named("Anders")});
    VirtualTime::advance(1s);
    std::vector<ConfigTransferUI::ImportProgress> steps;
    const auto record = [&](const ConfigTransferUI::ImportProgress& step) { steps.push_back(step); };
    using Step = ConfigTransferUI::ImportProgress;

    // This runs while the question is open. The last step told must then be the empty one, or the
    // window would show work going on while it waits for the user.
    alerts.whileShown = [&](const ModalAlert&) { EXPECT_EQ(steps.back(), (Step{})) << "no step runs while asked"; };
    alerts.answers = {0};
    ConfigTransferUI::runImport(*devices, alerts, file, record);
    // The call has returned with the first step told and no question asked; the reading happens
    // once the clock is advanced.
    EXPECT_EQ(steps, (std::vector<Step>{{"Datei wird gelesen und geprüft …", true}}));
    EXPECT_TRUE(alerts.shown.empty()) << "nothing is read on the main queue";
    VirtualTime::advance(1s);
    // The whole course of an import: reading, an empty step for the time of the question, the
    // backup, and a last step without text that marks the end.
    EXPECT_EQ(steps, (std::vector<Step>{{"Datei wird gelesen und geprüft …", true},
                                        {},
                                        {"Aktuelle Konfiguration wird gesichert …", false},
                                        {"", false, true}}));
    EXPECT_EQ(names(*devices), std::vector<std::string>{"Chat"});
    alerts.whileShown = {};

    // Cancelled while it reads: nothing is asked and nothing changes.
    devices->replaceAllDevices({named("Anders")});
    steps.clear();
    alerts.shown.clear();
    // The import is cancelled before the clock moves, so its outcome has not been taken yet. The
    // closing step is still told, without which a window would go on showing progress.
    ConfigTransferUI::runImport(*devices, alerts, file, record)->cancel();
    VirtualTime::advance(1s);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(steps.back(), (Step{"", false, true}));
    EXPECT_EQ(names(*devices), std::vector<std::string>{"Anders"});

    // A file larger than an archive may be is refused by its size; its bytes are never read.
    const auto huge = test::testHome() / "Riesig.ferrowave";
    FileIO::writeAtomically(huge, std::string_view("{"));
    // The file is stretched to 1 GiB, 2^30 bytes or 1024 MB, without writing that much. Had its
    // content been judged, the message would have said that it is no export; instead it gives the
    // size and the limit of 256 MB.
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 30);
    ConfigTransferUI::runImport(*devices, alerts, huge, record);
    VirtualTime::advance(1s);
    EXPECT_THAT(alerts.titles(),
                ElementsAre("Import fehlgeschlagen: Die Datei ist zu groß (1024 MB, höchstens 256 MB)."));
    EXPECT_EQ(steps.back(), (Step{"", false, true}));
    EXPECT_EQ(names(*devices), std::vector<std::string>{"Anders"});
}

// On the machine's clocks, with the save queue held as a slow disk would hold it: the import is read and
// checked all the same, as a save does not wait while an import reads a large archive.
TEST_F(ConfigTransferDevicesTest, AnImportIsReadAndCheckedWhileTheSaveQueueIsBusy) {
    writeDevicesFile({named("Chat")});
    auto devices = makeDevices();
    test::ScriptedAlerts alerts;
    const auto file = test::testHome() / "Ferrowave.ferrowave";
    ConfigTransferUI::runExport(*devices, alerts, file);
    // The export is done under virtual time. From here on the queues run on their own, which a
    // single-threaded virtual clock could not show: one queue blocked while another works.
    VirtualTime::deactivate();

    std::promise<void> diskFree;
    // This job occupies the save queue until the promise is kept. The future is shared because a
    // closure that may be copied cannot hold a plain one.
    SaveQueue::shared().async([held = diskFree.get_future().share()] { held.wait(); });
    alerts.answers = {1};  // "Abbrechen" at the question
    bool over = false;
    ConfigTransferUI::runImport(*devices, alerts, file, [&](const auto& step) { over = over || step.over; });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    // The main queue is drained by hand, as outcomes arrive there and no event loop runs. The
    // import ends at the question because "Abbrechen" is answered; going on would need the backup,
    // which waits for the held queue. The deadline turns a hang into a failed check.
    while (!over && std::chrono::steady_clock::now() < deadline) {
        DispatchQueue::main().drain();
        std::this_thread::yield();
    }
    // The queue is released before waiting for it; the other way round finishPending() would never
    // return. The check on the outcome follows after that, so a failure leaves no blocked job
    // behind.
    diskFree.set_value();
    SaveQueue::finishPending();
    EXPECT_TRUE(over) << "the import waited for the save queue";
    EXPECT_EQ(alerts.titles(), std::vector<std::string>{"Konfiguration importieren?"});
}

// An archive from the time the flow graph kept every patch's card columns in one setting: each imported
// patch takes the columns of its own cards at once, and the start after it finds nothing more to move.
TEST_F(ConfigTransferDevicesTest, AnOlderArchivesCardColumnsGoIntoItsPatchesAtTheImportEachTakingOnlyItsOwn) {
    writeDevicesFile({named("Chat")});
    auto devices = makeDevices();
    PatchConfig a{.name = "A", .sources = {PatchEndpoint{.uid = "mic"}}};
    PatchConfig b{.name = "B", .sources = {PatchEndpoint{.uid = "player"}}, .sinks = {PatchEndpoint{.uid = "spk"}}};
    // Keys without an id apply to any patch that has the card, and a key with a patch's id in
    // front takes precedence. For A, "source|mic" is therefore 4 and not 3. B has the player and
    // the speaker and takes 1 and 2; A has no speaker and does not get its column.
    const std::string shared = R"({"source|mic": 3, "source|player": 1, "output|spk": 2, ")" + a.id.uuidString() +
                               R"(/source|mic": 4})";
    const Archive archive{.exportedAt = "2026-01-01T00:00:00Z",
                          .devices = {a, b},
                          .settings = {{"graphGridColumnsV1", shared}}};

    importData(encode(archive), *devices);
    EXPECT_EQ(devices->devices()[0]->document().cardColumns(), (CardColumns{{"source|mic", 4}}));
    EXPECT_EQ(devices->devices()[1]->document().cardColumns(), (CardColumns{{"source|player", 1}, {"output|spk", 2}}));
    // The old setting must not enter the defaults, where the next start would find it and move the
    // columns once more.
    EXPECT_FALSE(UserDefaults::standard().object("graphGridColumnsV1"));
    VirtualTime::advance(1s);
    const auto saved = devicesFileText();
    devices.reset();
    devices = makeDevices();
    // A save is requested so that the file is written anew from what the second start loaded. The
    // same text as before shows that this start altered nothing.
    devices->scheduleSave();
    VirtualTime::advance(1s);
    EXPECT_EQ(devicesFileText(), saved);
}

}  // namespace
}  // namespace fw
