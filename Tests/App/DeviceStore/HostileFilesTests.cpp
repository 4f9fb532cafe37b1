// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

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

    static fs::path scenariosFile() { return Paths::applicationSupport() / "scenarios.json"; }

    /// Whether a copy set aside beside `file` holds `text`.
    static bool setAsideHolds(const fs::path& file, std::string_view text) {
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-") &&
                FileIO::readText(entry.path()) == text)
                return true;
        return false;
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

}  // namespace
}  // namespace fw
