// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>
#include <set>

#include "App/DeviceStore/ConfigTransfer.hpp"
#include "App/DeviceStore/ConfigTransferUI.hpp"
#include "App/DeviceStore/DriverTestSupport.hpp"
#include "App/EffectEditors/AUPresetStore.hpp"
#include "App/PatchModel/CuratedFilters.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/Base64.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/SaveHealth.hpp"
#include "Foundation/StoredName.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/HostileData.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000A1");
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C1");
const UUID kSlot = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000D1");

bool holds(const std::optional<std::string>& text, std::string_view part) {
    return text && text->find(part) != std::string::npos;
}

// A microphone and a speaker, the built-in units registered as at launch.
class HostileFiles : public test::DevicesStoreTest {
protected:
    HostileFiles() {
        registerBuiltInAudioUnits();
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spk"));
    }

    /// The patch "P": the microphone through one "Wärme" filter, stored with `state`, to the speaker.
    static PatchConfig patchWith(std::optional<PlistData> state, UUID id = kPatch, const char* name = "P") {
        PatchEndpoint mic = device("mic");
        mic.chainID = kChain;
        return PatchConfig{.id = id,
                           .name = name,
                           .sources = {mic},
                           .sinks = {device("spk")},
                           .chains = {PatchConfig::Chain{
                               .id = kChain,
                               .filters = {PatchConfig::Filter{.id = kSlot,
                                                               .descriptor = CuratedFilters::waerme().descriptor,
                                                               .state = std::move(state),
                                                               .curatedID = "fw.waerme"}}}}};
    }

    static std::string archiveFile(const std::vector<PatchConfig>& patches,
                                   std::vector<ConfigTransfer::PresetEntry> presets = {}) {
        const auto file = test::testHome() / "Import.ferrowave";
        FileIO::writeAtomically(file, ConfigTransfer::encode(ConfigTransfer::Archive{
                                          .exportedAt = "2026-01-01T00:00:00Z",
                                          .appVersion = "1.0",
                                          .devices = patches,
                                          .presets = std::move(presets)}));
        return file.string();
    }

    /// Everything the user can be told: the notices of the window and the menu-bar panel, the save
    /// failures, the alerts and the log.
    std::string told() const {
        std::string text;
        for (const auto& notice : LoadNotices::shared().notices()) text += notice.text + "\n";
        for (const auto& [file, why] : SaveHealth::shared().failures()) text += file + ": " + why + "\n";
        for (const auto& alert : alerts.shown) text += alert.title + "\n";
        for (const auto& entry : log.entries()) text += entry.message + "\n";
        return text;
    }

    AudioUnit& unit(DevicesStore& devices) const {
        return *devices.devices().front()->effectUnit(kSlot)->audioUnit();
    }

    test::ScriptedAlerts alerts;
};

// Every row starts from a hostile or damaged file where the user keeps data: the program does not
// crash, keeps what the user made (the file in place, a copy set aside, or the state stored on), and
// tells the user.
TEST_F(HostileFiles, NoStoredFilePresetOrArchiveCrashesTheProgramLosesDataOrGoesUntold) {
    const PlistData deepBinary = test::binaryPlistChain(test::hostileDepth);
    const std::string deepXMLText = test::deepXMLPlist();
    const PlistData deepXML(deepXMLText.begin(), deepXMLText.end());
    const PlistData lattice = test::binaryPlistChain(64, 2);
    const std::string deepJson = test::deepJson();
    const auto stored = [](const fs::path& file, const PlistData& state) {
        return holds(FileIO::readText(file), Base64::encode(state));
    };
    const auto samePatches = [this] { return names(storedPatches()) == std::vector<std::string>{"P"}; };
    const auto nothing = [](DevicesStore&) {};
    const auto importArchive = [this](DevicesStore& devices, const std::string& file) {
        alerts.answers = {0};
        ConfigTransferUI::runImport(devices, alerts, fs::path(file));
        VirtualTime::advance(1s);
    };
    const std::string filterTold = "Der gespeicherte Zustand von „Wärme“ in „P“ ist nicht lesbar";
    // The settings and the window show a driver without a readable bundle as not installed.
    const std::string driverMissing = "<driver not installed>";
    fs::path preset;

    const struct {
        const char* label;
        std::function<void()> plant;
        std::function<void(DevicesStore&)> use;
        std::function<bool()> kept;
        /// What the user is shown: a text of told(), or for the driver its state.
        std::string told;
    } rows[] = {
        {"devices.json nested 100 000 deep", [&] { writeDevicesFile(deepJson); }, nothing,
         [&] { return setAsideHolds(devicesFile(), deepJson); }, "liegen jetzt als „devices.json.corrupt-"},
        {"a stored filter state 100 000 deep, binary", [&] { writeDevicesFile({patchWith(deepBinary)}); }, nothing,
         [&] { return stored(devicesFile(), deepBinary); }, filterTold},
        {"a stored filter state 100 000 deep, XML", [&] { writeDevicesFile({patchWith(deepXML)}); }, nothing,
         [&] { return stored(devicesFile(), deepXML); }, filterTold},
        {"a stored filter state of 2^64 values", [&] { writeDevicesFile({patchWith(lattice)}); }, nothing,
         [&] { return stored(devicesFile(), lattice); }, filterTold},
        {"scenarios.json nested 100 000 deep", [&] { FileIO::writeAtomically(scenariosFile(), deepJson); }, nothing,
         [&] { return setAsideHolds(scenariosFile(), deepJson) && samePatches(); }, "Die Szenarien waren nicht lesbar"},
        {"a scenario holding a filter state 100 000 deep",
         [&] {
             const Scenario tief{.name = "Tief", .icon = "moon.fill", .configs = std::vector{patchWith(deepBinary)}};
             FileIO::writeAtomically(scenariosFile(), JsonCoding::encode(std::vector{tief}).dump());
         },
         [&](DevicesStore& devices) { devices.applyScenario(devices.scenarios().scenarios().front().id); },
         [&] { return stored(scenariosFile(), deepBinary) && stored(devicesFile(), deepBinary); }, filterTold},
        {"a preset 100 000 deep", [] {},
         [&](DevicesStore& devices) {
             preset = AUPresetStore::directory(unit(devices)) / "Tief.plist";
             FileIO::writeAtomically(preset, deepBinary);
             AUPresetStore::load("Tief", devices.devices().front()->effectUnit(kSlot)->audioUnit(), {});
         },
         [&] { return FileIO::read(preset) == deepBinary; }, "Das Preset „Tief.plist“ ist nicht lesbar"},
        {"a preset file to import, 100 000 deep", [&] { FileIO::writeAtomically(test::testHome() / "Tief.ferropreset", deepXML); },
         [&](DevicesStore& devices) {
             AUPresetStore::importPreset(test::testHome() / "Tief.ferropreset",
                                         devices.devices().front()->effectUnit(kSlot)->audioUnit(), {});
         },
         [&] {
             return FileIO::read(test::testHome() / "Tief.ferropreset") == deepXML &&
                    !fs::exists(AUPresetStore::folder());
         },
         "Das Preset „Tief.ferropreset“ ist nicht lesbar"},
        {"an archive nested 100 000 deep", [&] { FileIO::writeAtomically(test::testHome() / "Tief.ferrowave", deepJson); },
         [&](DevicesStore& devices) { importArchive(devices, (test::testHome() / "Tief.ferrowave").string()); },
         samePatches, "Import fehlgeschlagen: Diese Datei ist kein Ferrowave-Export."},
        {"an archive holding a filter state 100 000 deep", [] {},
         [&](DevicesStore& devices) { importArchive(devices, archiveFile({patchWith(deepBinary, UUID::random())})); },
         [&] { return stored(devicesFile(), deepBinary); }, filterTold},
        {"an archive holding a preset 100 000 deep", [] {},
         [&](DevicesStore& devices) {
             importArchive(devices, archiveFile({patchWith(std::nullopt)}, {{"Unit/Tief.plist", deepBinary}}));
         },
         [&] { return FileIO::read(AUPresetStore::folder() / "Unit/Tief.plist") == deepBinary; },
         "Konfiguration importieren?"},
        {"an archive without patches", [] {},
         [&](DevicesStore& devices) { importArchive(devices, archiveFile({})); }, samePatches,
         "Dieser Ferrowave-Export lässt sich nicht übernehmen: Er enthält keine virtuellen Geräte."},
        {"an archive with two patches of one id", [] {},
         [&](DevicesStore& devices) {
             importArchive(devices, archiveFile({patchWith(std::nullopt, kPatch, "A"), patchWith(std::nullopt, kPatch, "B")}));
         },
         samePatches, "Zwei virtuelle Geräte haben dieselbe ID"},
        // Last: the simulated audio system has no driver afterwards.
        {"the driver's Info.plist 100 000 deep",
         [&] { FileIO::writeAtomically(Paths::halPlugIns() / "Ferrowave.driver/Contents/Info.plist", deepXML); },
         [&](DevicesStore&) { hardware.restartAudioServer(); },
         [&] { return FileIO::read(Paths::halPlugIns() / "Ferrowave.driver/Contents/Info.plist") == deepXML; },
         driverMissing},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(Paths::applicationSupport());
        UserDefaults::standard().removeAll();
        LoadNotices::shared().reset();
        SaveHealth::shared().reset();
        alerts.shown.clear();
        writeDevicesFile({patchWith(std::nullopt)});
        row.plant();
        log.clear();

        auto devices = makeDevices();
        devices->requestMicAndRefreshAll();
        VirtualTime::advance(1s);
        row.use(*devices);
        // An edit: what is saved from here on must still hold what the user made.
        devices->devices().front()->setOutputGain(0.8f);
        VirtualTime::advance(3s);
        EXPECT_TRUE(row.kept());
        if (row.told == driverMissing)
            EXPECT_FALSE(hardware.isDriverInstalled());
        else
            EXPECT_THAT(told(), ::testing::HasSubstr(row.told));
    }
}

// A name longer than the bound, in any record of a file or an archive, is cut on a character boundary
// before a view measures it; the file as it was stays beside the one saved next, and the user is told.
TEST_F(HostileFiles, ALongNameInAnyRecordIsCutTheFileKeptBesideAndTheUserTold) {
    std::string longName;
    for (int i = 0; i < 3000; ++i) longName += "ä";
    const std::string cut = longName.substr(0, 2 * StoredName::maxCharacters);
    const auto inPatch = [&](std::function<void(PatchConfig&)> change) {
        return [this, change] {
            PatchConfig patch = patchWith(std::nullopt);
            change(patch);
            writeDevicesFile({patch});
        };
    };
    const auto inScenario = [&](std::function<void(Scenario&)> change) {
        return [this, change] {
            Scenario scenario{.name = "Abend", .icon = "moon.fill", .configs = std::vector{patchWith(std::nullopt)}};
            change(scenario);
            FileIO::writeAtomically(scenariosFile(), JsonCoding::encode(std::vector{scenario}).dump());
        };
    };
    const auto nothing = [](DevicesStore&) {};
    const auto absent = [](const std::string& name) {
        PatchEndpoint endpoint = device("gone");
        endpoint.displayName = name;
        return endpoint;
    };
    const struct {
        const char* label;
        std::function<void()> plant;
        std::function<void(DevicesStore&)> use;
        fs::path file;
    } rows[] = {
        {"a patch", inPatch([&](PatchConfig& p) { p.name = longName; }), nothing, devicesFile()},
        // Of a device that is not there: a present one's name replaces the stored one.
        {"a source", inPatch([&](PatchConfig& p) { p.sources.push_back(absent(longName)); }), nothing, devicesFile()},
        {"an output", inPatch([&](PatchConfig& p) { p.sinks.push_back(absent(longName)); }), nothing, devicesFile()},
        {"an output's lane", inPatch([&](PatchConfig& p) { p.sinks[0].pairNames = {longName}; }), nothing,
         devicesFile()},
        {"a chain", inPatch([&](PatchConfig& p) { p.chains[0].name = longName; }), nothing, devicesFile()},
        {"a group",
         inPatch([&](PatchConfig& p) { p.linkGroups = {LinkGroup{.name = longName, .memberUIDs = {"mic"}}}; }),
         nothing, devicesFile()},
        {"a scenario", inScenario([&](Scenario& s) { s.name = longName; }), nothing, scenariosFile()},
        {"a scenario's patch", inScenario([&](Scenario& s) { s.configs->front().name = longName; }), nothing,
         scenariosFile()},
        {"an archive's patch", [] {},
         [&](DevicesStore& devices) {
             PatchConfig patch = patchWith(std::nullopt, UUID::random());
             patch.name = longName;
             alerts.answers = {0};
             ConfigTransferUI::runImport(devices, alerts, fs::path(archiveFile({patch})));
             VirtualTime::advance(1s);
         },
         devicesFile()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(Paths::applicationSupport());
        UserDefaults::standard().removeAll();
        LoadNotices::shared().reset();
        writeDevicesFile({patchWith(std::nullopt)});
        row.plant();
        const auto planted = FileIO::readText(row.file).value();
        log.clear();

        auto devices = makeDevices();
        VirtualTime::advance(1s);
        row.use(*devices);
        devices->devices().front()->setOutputGain(0.8f);
        VirtualTime::advance(3s);
        const auto saved = FileIO::readText(row.file);
        EXPECT_TRUE(holds(saved, "\"" + cut + "\"")) << "cut between two characters";
        EXPECT_FALSE(holds(saved, cut + "ä"));
        if (planted.find(longName) != std::string::npos) {
            EXPECT_TRUE(setAsideHolds(row.file, planted));
        }
        EXPECT_THAT(told(), ::testing::HasSubstr("länger als 1024 Zeichen und wurde gekürzt"));
    }
}

// A twin (a patch under an earlier one's id) is left out, as a scenario leaves it out, and patches stored
// without a key they cannot do without are taken, each whole, as distinct patches; the file as it was
// stays beside, the user is told, and a patch read with defaults never takes the place of its good copy in
// the active scenario, in this start or the next.
TEST_F(HostileFiles, TwinsAndPatchesWithoutTheirKeysAreMendedAndTheScenarioKeepsItsCopy) {
    const UUID other = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000A2");
    const std::vector good{patchWith(std::nullopt, kPatch, "P"), patchWith(std::nullopt, other, "Q")};
    const auto without = [&](const char* key) {
        Json stored = JsonCoding::encode(good);
        stored[0].erase(key);
        return stored.dump();
    };
    const std::string incomplete = "ohne ID, Namen oder Quellen gespeichert";
    const struct {
        const char* label;
        std::string devicesText;
        std::vector<std::string> names;
        /// The first patch is read under its stored id.
        bool keepsID;
        std::string told;
    } rows[] = {
        {"a twin",
         JsonCoding::encode(std::vector{good[0], good[1], patchWith(std::nullopt, kPatch, "P2")}).dump(),
         {"P", "Q"}, true,
         "Zwei virtuelle Geräte haben dieselbe ID (" + kPatch.uuidString() + "): „P“ und „P2“. Der erste Eintrag gilt"},
        {"no id", without("id"), {"P", "Q"}, false, incomplete},
        {"no name", without("name"), {"Virtuelles Gerät", "Q"}, true, incomplete},
        {"no sources", without("sources"), {"P", "Q"}, true, incomplete},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        fs::remove_all(Paths::applicationSupport());
        UserDefaults::standard().removeAll();
        LoadNotices::shared().reset();
        const Scenario abend{.name = "Abend", .icon = "moon.fill", .configs = good};
        const std::string scenarios = JsonCoding::encode(std::vector{abend}).dump();
        FileIO::writeAtomically(scenariosFile(), scenarios);
        UserDefaults::standard().set(ScenarioStore::activeScenarioIDKey, PlistValue(abend.id.uuidString()));
        writeDevicesFile(row.devicesText);
        const bool held = row.told == incomplete;

        // Held patches are told at every start until the user records a scenario; a twin once.
        for (int start = 0; start < (held ? 2 : 1); ++start) {
            SCOPED_TRACE(start == 0 ? "the first start" : "the next start");
            LoadNotices::shared().reset();
            log.clear();
            auto devices = makeDevices();
            VirtualTime::advance(1s);
            EXPECT_EQ(names(*devices), row.names);
            std::set<UUID> ids;
            for (const auto& patch : devices->devices()) ids.insert(patch->id());
            EXPECT_EQ(ids.size(), row.names.size()) << "every patch under an id of its own";
            if (start == 0) {
                EXPECT_EQ(devices->devices().front()->id() == kPatch, row.keepsID);
            }
            devices->devices().back()->setOutputGain(0.8f);
            VirtualTime::advance(3s);
            EXPECT_THAT(told(), ::testing::HasSubstr(row.told));
        }
        EXPECT_TRUE(setAsideHolds(devicesFile(), row.devicesText));
        if (held) {
            EXPECT_EQ(FileIO::readText(scenariosFile()), scenarios) << "the scenario keeps its good copy";
        }
    }
}

// A folder of ours that is a link leads outside the user's data, perhaps to a folder others use: the start
// removes nothing there that looks like a leftover of ours, and no preset, imported preset or profile is
// written or removed through it. What the link leads to stays as it was.
TEST_F(HostileFiles, NothingIsDeletedOrWrittenThroughALinkedFolderOfOurs) {
    fs::remove_all(Paths::applicationSupport());
    writeDevicesFile({patchWith(std::nullopt)});
    const fs::path elsewhere = test::testHome() / "Anderswo";
    fs::remove_all(elsewhere);
    std::vector<fs::path> kept = {elsewhere / "keep.plist.tmp-EEEEEE", elsewhere / "Unit/Warm.plist.tmp-a1B2c3",
                                  elsewhere / "Live.ferrowave", elsewhere / "Live.ferrowave.tmp-Z9y8x7"};
    for (const auto& file : kept) FileIO::writeAtomically(file, std::string_view("fremd"));
    for (const auto& folder : {AUPresetStore::folder(), ConfigTransfer::profilesFolder()})
        fs::create_directory_symlink(elsewhere, folder);
    const auto untouched = [&] {
        std::set<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(elsewhere))
            if (entry.is_regular_file()) found.insert(entry.path());
        return found == std::set<fs::path>(kept.begin(), kept.end()) &&
               std::all_of(kept.begin(), kept.end(), [](const fs::path& f) { return FileIO::readText(f) == "fremd"; });
    };

    auto devices = makeDevices();
    devices->requestMicAndRefreshAll();
    VirtualTime::advance(1s);
    EXPECT_TRUE(untouched()) << "the start";

    // The unit's presets as the link shows them.
    const auto filter = devices->devices().front()->effectUnit(kSlot)->audioUnit();
    kept.push_back(elsewhere / AUPresetStore::directory(*filter).filename() / "Alt.plist");
    FileIO::writeAtomically(kept.back(), std::string_view("fremd"));
    EXPECT_FALSE(AUPresetStore::save("Neu", *filter));
    std::optional<std::string> failure;
    AUPresetStore::save("Neu", *filter, [&](std::optional<std::string> why) { failure = why.value_or("gespeichert"); });
    AUPresetStore::remove("Alt", *filter);
    VirtualTime::advance(1s);
    EXPECT_EQ(failure, "Der Ordner ist eine Verknüpfung");
    EXPECT_TRUE(untouched()) << "presets";

    alerts.answers = {0};
    ConfigTransferUI::runImport(*devices, alerts, fs::path(archiveFile({patchWith(std::nullopt)}, {{"Unit/Neu.plist", {1}}})));
    VirtualTime::advance(1s);
    EXPECT_TRUE(untouched()) << "an import";

    try {
        ConfigTransfer::saveProfile("Neu", *devices);
        ADD_FAILURE() << "a profile was saved through the link";
    } catch (const FileError& error) {
        EXPECT_EQ(FileIO::reason(error), "Eine Verknüpfung steht im Weg") << "as the user is told";
    }
    ConfigTransfer::deleteProfile("Live");
    EXPECT_TRUE(untouched()) << "profiles";
    EXPECT_THAT(told(), ::testing::HasSubstr("ist eine Verknüpfung"));
}

/// Where a stored patch of `patches` (JSON) goes in: the patch file, or an archive imported into the store.
enum class Entry { file, archive };

class HostileValues : public HostileFiles {
protected:
    /// Loads the patches as `entry` takes them: a store started on the file, or a fresh store importing
    /// the archive.
    std::unique_ptr<DevicesStore> load(Entry entry, const Json& patches) {
        fs::remove_all(Paths::applicationSupport());
        UserDefaults::standard().removeAll();
        LoadNotices::shared().reset();
        log.clear();
        if (entry == Entry::file) writeDevicesFile(patches.dump());
        else writeDevicesFile({named("Vorher")});
        auto devices = makeDevices();
        devices->requestMicAndRefreshAll();
        VirtualTime::advance(1s);
        if (entry == Entry::archive) {
            Json archive = Json::parse(ConfigTransfer::encode(ConfigTransfer::Archive{
                .exportedAt = "2026-01-01T00:00:00Z", .appVersion = "1.0", .devices = {named("X")}}));
            archive["devices"] = patches;
            const fs::path file = test::testHome() / "Import.ferrowave";
            FileIO::writeAtomically(file, archive.dump());
            alerts.answers = {0};
            ConfigTransferUI::runImport(*devices, alerts, file);
            VirtualTime::advance(1s);
        }
        return devices;
    }
};

// A gain stored or imported beyond what its control allows, or a fader scale beyond its two ranges, is
// brought into range as it is read and the user told: a damaged or hostile file must not send full-scale
// sound to someone's headphones. The microphone plays at 0.18; the speaker hears it at twice that at most.
TEST_F(HostileValues, AGainBeyondItsControlLoadsWithinRangeAndIsTold) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.18f));
    for (const Entry entry : {Entry::file, Entry::archive})
        for (const float gain : {4.0f, 1000.0f, 3e38f}) {
            SCOPED_TRACE((entry == Entry::file ? "devices.json, gain " : "archive, gain ") + std::to_string(gain));
            PatchEndpoint mic = device("mic");
            mic.gainL = mic.gainR = gain;
            PatchEndpoint spk = device("spk");
            spk.gainL = spk.gainR = gain;
            spk.gainScaleMax = gain;
            const PatchConfig patch{.id = kPatch,
                                    .name = "P",
                                    .sources = {mic},
                                    .sinks = {spk},
                                    .routes = {RouteConfig{.fromSource = "mic", .toUID = "spk"}},
                                    .routesMigrated = true,
                                    .linkGroups = {LinkGroup{.name = "G", .memberUIDs = {"mic"}, .gain = gain}}};
            auto devices = load(entry, JsonCoding::encode(std::vector{patch}));
            ASSERT_EQ(names(*devices), std::vector<std::string>{"P"});
            GraphStore& loaded = *devices->devices().front();
            const PatchEndpoint& source = loaded.sources().front();
            EXPECT_EQ(source.gainL, 2.0f);
            EXPECT_EQ(source.gainR, 2.0f);
            EXPECT_EQ(source.gainScaleMax, 1.0f) << "a scale in range stays";
            const PatchEndpoint& output = *loaded.document().sink("spk");
            EXPECT_EQ(output.gainL, 1.0f);
            EXPECT_EQ(output.gainR, 1.0f);
            EXPECT_EQ(output.gainScaleMax, 2.0f);
            EXPECT_EQ(loaded.linkGroups().front().gain, 2.0f);
            EXPECT_THAT(told(), ::testing::HasSubstr("Pegel lagen außerhalb des Bereichs ihrer Regler"));

            // Only the source's own gain is above 1: the group's is the one thing louder than that.
            loaded.setLinkGroupGain(loaded.linkGroups().front().id, 1.0f);
            devices->start(kPatch);
            VirtualTime::advance(1s);
            ASSERT_TRUE(loaded.isRunning());
            EXPECT_NEAR(hardware.outputLevel("spk", 0, 4800), 2 * 0.18f / std::sqrt(2.0f), 0.01f);
            devices->stop(kPatch);
        }
}

// A number stored or imported where a pair, a lane, a pair count or a card column is meant, beyond what
// it names, loads without the patch failing or anything written past its place: it is brought into range
// or dropped with what it names, and the user told. Values in range load exactly as stored.
TEST_F(HostileValues, APlaceBeyondWhatItNamesIsMendedAndTold) {
    const std::string own = "FW-" + kPatch.uuidString();
    PatchEndpoint mic = device("mic");
    mic.laneIndex = 0;
    PatchEndpoint lanes = device(own);
    lanes.pairCount = 2;
    const PatchConfig good{.id = kPatch,
                           .name = "P",
                           .sources = {mic},
                           .sinks = {device("spk"), lanes},
                           .routes = {RouteConfig{.fromSource = "mic", .toUID = "spk"},
                                      RouteConfig{.fromSource = "mic", .toUID = own},
                                      RouteConfig{.fromPair = 0, .toUID = "spk"}},
                           .routesMigrated = true,
                           .laneRoutesMigrated = true,
                           .cardColumns = CardColumns{{"source|mic", 0}}};
    const struct {
        const char* label;
        std::function<void(Json& patch, const Json& number)> plant;
    } places[] = {
        {"an output's pair count", [](Json& p, const Json& n) { p["sinks"][0]["pairCount"] = n; }},
        {"a muted pair", [](Json& p, const Json& n) { p["sinks"][0]["pairMuted"] = Json::array({n}); }},
        {"a source's lane", [](Json& p, const Json& n) { p["sources"][0]["laneIndex"] = n; }},
        {"a route's pair", [](Json& p, const Json& n) { p["routes"][1]["toPair"] = n; }},
        {"a lane route's lane", [](Json& p, const Json& n) { p["routes"][2]["fromPair"] = n; }},
        {"a card's column", [](Json& p, const Json& n) { p["cardColumns"]["source|mic"] = n; }},
    };
    for (const Entry entry : {Entry::file, Entry::archive}) {
        // In range: the same patch, nothing told.
        auto devices = load(entry, JsonCoding::encode(std::vector{good}));
        const PatchConfig stored = devices->devices().front()->snapshot();
        EXPECT_EQ(stored.routes, good.routes) << "in range, loaded as stored";
        EXPECT_EQ(stored.sources[0].laneIndex, 0);
        EXPECT_EQ(stored.sinks[1].pairCount, 2);
        EXPECT_EQ(stored.cardColumns, good.cardColumns);
        EXPECT_THAT(told(), ::testing::Not(::testing::HasSubstr("außerhalb")));
        for (const auto& place : places)
            for (const char* number : {"-1", "1073741824", "2147483647", "9223372036854775808"}) {
                // A negative column is the first, as the grid reads it.
                if (std::string_view(place.label) == "a card's column" && number[0] == '-') continue;
                SCOPED_TRACE(std::string(entry == Entry::file ? "devices.json: " : "archive: ") + place.label + " " +
                             number);
                Json patches = JsonCoding::encode(std::vector{good});
                place.plant(patches[0], Json::parse(number));
                devices = load(entry, patches);
                ASSERT_EQ(names(*devices), std::vector<std::string>{"P"});
                GraphStore& loaded = *devices->devices().front();
                const auto isPair = ::testing::AllOf(::testing::Ge(0), ::testing::Lt(8));
                for (const auto& sink : loaded.sinks()) {
                    EXPECT_THAT(sink.pairCount, ::testing::AllOf(::testing::Ge(1), ::testing::Le(8)));
                    for (const int pair : sink.pairMuted) EXPECT_THAT(pair, isPair);
                }
                for (const auto& source : loaded.sources()) {
                    EXPECT_THAT(source.laneIndex.value_or(0), isPair);
                }
                for (const auto& route : loaded.routes()) {
                    EXPECT_THAT(route.toPair, isPair);
                    EXPECT_THAT(route.fromPair.value_or(0), isPair);
                }
                for (const auto& [key, column] : loaded.snapshot().cardColumns.value_or(CardColumns{}))
                    EXPECT_LE(column, 999) << key;
                EXPECT_THAT(told(), ::testing::HasSubstr("lag außerhalb des Möglichen und wurde berichtigt"));
                devices->start(kPatch);
                VirtualTime::advance(1s);
                EXPECT_TRUE(loaded.isRunning());
            }
    }
}

// A source, an output, a chain or a filter listed again under the id (for sources and outputs the uid) of
// an earlier one, in the patch file, in a scenario applied, or taken over as a scene, is left out and the
// first kept: the patch starts, plays the microphone once at its stored level, and the user is told once.
// Listed twenty times the microphone played twenty times over; a chain or a filter listed twice left the
// start waiting for ever while the patch was stored as running.
TEST_F(HostileValues, AnEntryListedAgainUnderItsIDIsLeftOutTheFirstKeptAndTold) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.18f));
    // The microphone through a high-pass at its default corner, which a 1 kHz sine passes whole.
    const auto clean = [](bool running) {
        PatchEndpoint mic = device("mic");
        mic.chainID = kChain;
        return PatchConfig{.id = kPatch,
                           .name = "P",
                           .sources = {mic},
                           .sinks = {device("spk")},
                           .chains = {PatchConfig::Chain{
                               .id = kChain,
                               .filters = {PatchConfig::Filter{.id = kSlot,
                                                               .descriptor = AudioUnitDescriptor::highPass()}}}},
                           .running = running,
                           .routes = {RouteConfig{.fromChain = kChain, .toUID = "spk"}},
                           .routesMigrated = true};
    };
    const struct {
        const char* label;
        std::function<void(PatchConfig&)> repeat;
        const char* told;
    } rows[] = {
        {"a source, twenty times", [](PatchConfig& p) { p.sources.assign(20, p.sources[0]); },
         "Zwei Quellen von „P“ haben dieselbe Kennung (mic). Je Kennung gilt der erste Eintrag, 19 weitere"},
        {"an output", [](PatchConfig& p) { p.sinks.push_back(p.sinks[0]); },
         "Zwei Ausgänge von „P“ haben dieselbe Kennung (spk). Der erste Eintrag gilt"},
        {"a chain", [](PatchConfig& p) { p.chains.push_back(p.chains[0]); },
         "Zwei Ketten von „P“ haben dieselbe Kennung"},
        {"a filter", [](PatchConfig& p) { p.chains[0].filters.push_back(p.chains[0].filters[0]); },
         "Zwei Filter von „P“ haben dieselbe Kennung"},
    };
    enum class Way { file, scenario, scene };
    for (const auto& row : rows)
        for (const Way way : {Way::file, Way::scenario, Way::scene}) {
            SCOPED_TRACE(std::string(row.label) + (way == Way::file       ? " in devices.json"
                                                   : way == Way::scenario ? " in a scenario applied"
                                                                          : " taken over as a scene"));
            PatchConfig repeated = clean(true);
            row.repeat(repeated);
            fs::remove_all(Paths::applicationSupport());
            UserDefaults::standard().removeAll();
            LoadNotices::shared().reset();
            writeDevicesFile({way == Way::file ? repeated : clean(way == Way::scene)});
            const Scenario abend{.name = "Abend", .icon = "moon.fill", .configs = std::vector{repeated}};
            if (way == Way::scenario)
                FileIO::writeAtomically(scenariosFile(), JsonCoding::encode(std::vector{abend}).dump());

            auto devices = makeDevices();
            devices->requestMicAndRefreshAll();
            VirtualTime::advance(1s);
            GraphStore& patch = *devices->device(kPatch);
            if (way == Way::scenario) devices->applyScenario(abend.id);
            if (way == Way::scene) patch.applyScene(repeated);
            VirtualTime::advance(1s);

            const auto count = [](const auto& items, auto same) { return std::ranges::count_if(items, same); };
            EXPECT_EQ(count(patch.sources(), [](const PatchEndpoint& e) { return e.uid == "mic"; }), 1);
            EXPECT_EQ(count(patch.sinks(), [](const PatchEndpoint& e) { return e.uid == "spk"; }), 1);
            const auto& chains = patch.document().chains();
            EXPECT_EQ(chains.size(), 1u);
            EXPECT_EQ(chains.empty() ? 0 : chains[0].slots.size(), 1u);
            EXPECT_TRUE(patch.isRunning()) << "stored as running, it runs";
            EXPECT_NEAR(hardware.outputLevel("spk", 0, 4800), 0.18f / std::sqrt(2.0f), 0.01f);
            // Taken over as a scene the entries come from no file: nothing to tell of one.
            if (way != Way::scene) {
                std::vector<std::string> notices;
                for (const auto& notice : LoadNotices::shared().notices())
                    if (holds(notice.text, "dieselbe Kennung")) notices.push_back(notice.text);
                EXPECT_EQ(notices.size(), 1u) << "told once";
                EXPECT_THAT(notices, ::testing::Contains(::testing::HasSubstr(row.told)));
            }
            // The files saved since hold each entry once: the next start has nothing to mend.
            devices->stop(kPatch);
            VirtualTime::advance(3s);
            devices.reset();
            LoadNotices::shared().reset();
            devices = makeDevices();
            VirtualTime::advance(1s);
            EXPECT_TRUE(LoadNotices::shared().notices().empty()) << "the next start";
            const auto saved = way == Way::scenario ? *JsonCoding::decode<std::vector<Scenario>>(
                                                            Json::parse(FileIO::readText(scenariosFile()).value()))
                                                            .at(0)
                                                            .configs
                                                    : storedPatches();
            ASSERT_EQ(saved.size(), 1u);
            EXPECT_EQ(saved[0].sources.size(), 1u);
            EXPECT_EQ(count(saved[0].sinks, [](const PatchEndpoint& e) { return e.uid == "spk"; }), 1);
            ASSERT_EQ(saved[0].chains.size(), 1u);
            EXPECT_EQ(saved[0].chains[0].filters.size(), 1u);
        }
}

// A stored file beyond its reader's bound is refused by its size before a byte of it is read: the
// memory stays as it was, the file as it is, and the user learns why nothing changed.
TEST_F(HostileFiles, AnOversizedFileIsRefusedByItsSizeBeforeItIsRead) {
    fs::remove_all(Paths::applicationSupport());
    writeDevicesFile({patchWith(std::nullopt)});
    auto devices = makeDevices();
    devices->requestMicAndRefreshAll();
    VirtualTime::advance(1s);
    const auto weakUnit = devices->devices().front()->effectUnit(kSlot)->audioUnit();
    const fs::path preset = AUPresetStore::directory(unit(*devices)) / "Gross.plist";
    const fs::path imported = test::testHome() / "Gross.ferropreset";
    const fs::path info = Paths::halPlugIns() / "Ferrowave.driver/Contents/Info.plist";
    const std::uintmax_t size = std::uintmax_t{200} << 20;
    const struct {
        const char* label;
        fs::path file;
        std::function<void()> read;
    } rows[] = {
        {"a preset", preset, [&] { AUPresetStore::load("Gross", weakUnit, {}); }},
        {"a preset file to import", imported, [&] { AUPresetStore::importPreset(imported, weakUnit, {}); }},
        {"the driver's Info.plist", info, [&] { hardware.restartAudioServer(); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        log.clear();
        LoadNotices::shared().reset();
        test::writeSparseFile(row.file, size);
        const long growth = test::peakMemoryGrowthMiB([&] {
            row.read();
            VirtualTime::advance(1s);
        });
        EXPECT_LT(growth, 32);
        EXPECT_EQ(fs::file_size(row.file), size);
        // The settings and the window show a driver without a readable bundle as not installed.
        if (row.file == info)
            EXPECT_FALSE(hardware.isDriverInstalled());
        else
            EXPECT_THAT(told(), ::testing::HasSubstr("Die Datei ist zu groß"));
    }
}

}  // namespace
}  // namespace fw
