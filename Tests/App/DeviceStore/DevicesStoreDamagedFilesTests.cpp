// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/DeviceStore/ConfigTransferUI.hpp"
#include "App/DeviceStore/DriverTestSupport.hpp"
#include "App/Support/DevicesStoreFixture.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/SaveHealth.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Key;
using Category = FWLog::Category;

std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

/// One way a stored file can be damaged: `make` turns the intact text at the path into it. A kept file
/// cannot be read at all and stays as it is; the others are copied aside.
struct Damage {
    const char* label;
    std::function<void(const fs::path& file, const std::string& intact)> make;
    bool kept = false;
};

void put(const fs::path& file, const std::string& text) {
    FileIO::writeAtomically(file, text);
}

const std::vector<Damage>& damages() {
    static const std::vector<Damage> all{
        {"truncated", [](const fs::path& f, const std::string& t) { put(f, t.substr(0, t.size() / 2)); }},
        {"empty", [](const fs::path& f, const std::string&) { put(f, ""); }},
        {"garbage", [](const fs::path& f, const std::string&) { put(f, "\x89PNG\r\n\x1a\n\x01\x02"); }},
        {"wrong shape", [](const fs::path& f, const std::string& t) { put(f, R"({"list": )" + t + "}"); }},
        {"too deep", [](const fs::path& f, const std::string&) { put(f, nested(100'000)); }},
        {"deep inside",
         [](const fs::path& f, const std::string& t) {
             put(f, t.substr(0, t.size() - 1) +
                        R"(,{"name":"X","id":"0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9","x":)" + nested(100'000) +
                        "}]");
         }},
        {"NUL byte",
         [](const fs::path& f, const std::string& t) { put(f, t + std::string(1, '\0') + "[]"); }},
        {"a folder", [](const fs::path& f, const std::string&) { fs::create_directories(f / "inside"); },
         true},
        // A link to itself cannot be opened, even by root.
        {"unreadable", [](const fs::path& f, const std::string&) { fs::create_symlink(f.filename(), f); },
         true},
    };
    return all;
}

class DevicesStoreDamagedFiles : public test::DevicesStoreTest {
protected:
    /// A fresh data folder with patches A and B and two scenarios: "Abend", active, holding both, and
    /// "Alt", stored in the older per-patch form. Returns the patch and scenario file texts.
    std::pair<std::string, std::string> writeIntactFiles() {
        fs::remove_all(Paths::applicationSupport());
        fs::create_directories(Paths::applicationSupport());
        const std::vector patches{named("A"), named("B")};
        const Scenario abend{.name = "Abend", .icon = "house.fill", .configs = patches};
        const Scenario alt{
            .name = "Alt", .icon = "airplane", .devices = {ScenarioDeviceState{.id = patches[0].id}}};
        const std::string devices = JsonCoding::encode(patches).dump();
        const std::string scenarios = JsonCoding::encode(std::vector{abend, alt}).dump();
        put(devicesFile(), devices);
        put(scenariosFile(), scenarios);
        UserDefaults::standard().set(ScenarioStore::activeScenarioIDKey, PlistValue(abend.id.uuidString()));
        UserDefaults::standard().remove(ScenarioStore::recordingHoldKey);
        return {devices, scenarios};
    }

    /// The copies set aside beside `file`.
    static std::vector<fs::path> copiesOf(const fs::path& file) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with(file.filename().string() + ".corrupt-"))
                found.push_back(entry.path());
        return found;
    }

    static bool stillThere(const fs::path& file) {
        const auto status = fs::symlink_status(file);
        return fs::is_directory(status) || fs::is_symlink(status);
    }
};

TEST_F(DevicesStoreDamagedFiles, ADamagedPatchFileStartsTheDefaultPatchAndNeverReachesTheScenarios) {
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.label);
        const auto [devices, scenarios] = writeIntactFiles();
        fs::remove(devicesFile());
        damage.make(devicesFile(), devices);
        const auto damaged = FileIO::readText(devicesFile());
        SaveHealth::shared().reset();
        log.clear();

        const auto store = makeDevices();
        EXPECT_THAT(names(*store), ElementsAre("Chat Clean"));
        const auto told = log.lines(Category::app);
        EXPECT_THAT(told,
                    Contains(HasSubstr(damage.kept ? "devices.json nicht lesbar" : "beiseitegelegt als")));
        EXPECT_THAT(told, Contains(HasSubstr("das aktive Szenario „Abend“ bleibt unverändert")));
        if (!damage.kept) {
            ASSERT_EQ(copiesOf(devicesFile()).size(), 1u);
            EXPECT_EQ(FileIO::readText(copiesOf(devicesFile())[0]), damaged);
        }

        // The user's next edits are saved where they can be, and the scenarios keep the user's patches.
        store->devices().front()->setName("Neu");
        VirtualTime::advance(3s);
        store->applyScenario(store->scenarios().scenarios()[1].id);
        store->devices().front()->setName("Neuer");
        VirtualTime::advance(3s);
        EXPECT_EQ(FileIO::readText(scenariosFile()), scenarios);
        if (damage.kept) {
            EXPECT_TRUE(stillThere(devicesFile()));
            EXPECT_THAT(SaveHealth::shared().failures(), ElementsAre(Key("devices.json")));
        } else {
            EXPECT_THAT(names(storedPatches()), ElementsAre("Neuer"));
            EXPECT_TRUE(SaveHealth::shared().healthy());
        }
    }
}

TEST_F(DevicesStoreDamagedFiles, ADamagedScenarioFileStartsWithoutScenariosAndLeavesThePatchesAlone) {
    for (const Damage& damage : damages()) {
        SCOPED_TRACE(damage.label);
        const auto [devices, scenarios] = writeIntactFiles();
        fs::remove(scenariosFile());
        damage.make(scenariosFile(), scenarios);
        const auto damaged = FileIO::readText(scenariosFile());
        SaveHealth::shared().reset();
        log.clear();

        const auto store = makeDevices();
        EXPECT_THAT(names(*store), ElementsAre("A", "B"));
        EXPECT_THAT(store->scenarios().scenarios(), IsEmpty());
        EXPECT_THAT(log.lines(Category::app),
                    Contains(HasSubstr(damage.kept ? "scenarios.json nicht lesbar" : "beiseitegelegt als")));

        store->devices().front()->setName("Neu");
        VirtualTime::advance(3s);
        EXPECT_THAT(names(storedPatches()), ElementsAre("Neu", "B"));
        store->recordNewScenario("Neu", "mic.fill");
        VirtualTime::runPending();
        if (damage.kept) {
            EXPECT_TRUE(stillThere(scenariosFile()));
            EXPECT_THAT(SaveHealth::shared().failures(), ElementsAre(Key("scenarios.json")));
        } else {
            ASSERT_EQ(copiesOf(scenariosFile()).size(), 1u);
            EXPECT_EQ(FileIO::readText(copiesOf(scenariosFile())[0]), damaged);
            const auto stored = JsonCoding::decode<std::vector<Scenario>>(
                Json::parse(FileIO::readText(scenariosFile()).value()));
            ASSERT_EQ(stored.size(), 1u);
            EXPECT_EQ(stored[0].name, "Neu");
            EXPECT_TRUE(SaveHealth::shared().healthy());
        }
    }
}

TEST_F(DevicesStoreDamagedFiles,
       AfterABadStartOnlyANewScenarioOrAnImportLetsTheActiveScenarioFollowThePatches) {
    const auto [devices, scenarios] = writeIntactFiles();
    const Scenario abend = JsonCoding::decode<std::vector<Scenario>>(Json::parse(scenarios))[0];
    const auto text = [](const std::optional<Scenario>& scenario) { return Json(scenario.value()).dump(); };
    {
        put(devicesFile(), "garbage");
        const auto store = makeDevices();
        // Recorded from the patches of now, the new scenario follows them; the old ones stay as stored.
        const UUID neu = store->recordNewScenario("Neu", "mic.fill");
        store->devices().front()->setName("Eins");
        VirtualTime::advance(3s);
        EXPECT_EQ(store->scenarios().activeID(), neu);
        EXPECT_THAT(names(*store->scenarios().scenario("Neu")->configs), ElementsAre("Eins"));
        EXPECT_EQ(text(store->scenarios().scenario("Abend")), text(abend));
    }
    // An import brings the user's own patches: the active scenario follows them again.
    UserDefaults::standard().set(ScenarioStore::activeScenarioIDKey, PlistValue(abend.id.uuidString()));
    put(devicesFile(), "garbage");
    const auto store = makeDevices();
    store->devices().front()->setName("Zwei");
    VirtualTime::advance(3s);
    EXPECT_EQ(text(store->scenarios().scenario("Abend")), text(abend));
    store->replaceAllDevices({named("Importiert")});
    VirtualTime::advance(3s);
    EXPECT_THAT(names(*store->scenarios().scenario("Abend")->configs), ElementsAre("Importiert"));
}

// The default patch saved in the bad run is no patch of the user's either: the hold lasts through
// later starts, and the window and the menu-bar panel say why, until a scenario is recorded.
TEST_F(DevicesStoreDamagedFiles, TheHoldAfterABadStartLastsAcrossStartsAndTheUserIsToldWhy) {
    const auto [devices, scenarios] = writeIntactFiles();
    put(devicesFile(), "garbage");
    const auto holdNotice = [] {
        for (const auto& notice : LoadNotices::shared().notices())
            if (notice.key == DevicesStore::recordingHoldNotice) return notice.text;
        return std::string("<none>");
    };
    std::string aside;
    {
        const auto store = makeDevices();
        ASSERT_EQ(copiesOf(devicesFile()).size(), 1u);
        aside = copiesOf(devicesFile())[0].filename().string();
        EXPECT_EQ(holdNotice(), "Die gespeicherten Geräte waren nicht lesbar und liegen jetzt als „" + aside +
                                    "“ daneben — es gilt das Standard-Gerät. Das Szenario „Abend“ bleibt unverändert, "
                                    "bis du ein Szenario aufnimmst oder eine Konfiguration importierst.");
        store->devices().front()->setName("Eins");
        VirtualTime::advance(3s);
    }
    for (const char* name : {"Zwei", "Drei"}) {
        SCOPED_TRACE(name);
        LoadNotices::shared().reset();
        const auto store = makeDevices();
        EXPECT_THAT(names(*store), ElementsAre(name == std::string("Zwei") ? "Eins" : "Zwei"));
        EXPECT_TRUE(store->scenarios().isRecordingHeld());
        EXPECT_THAT(holdNotice(), HasSubstr("„" + aside + "“"));
        store->devices().front()->setName(name);
        VirtualTime::advance(3s);
        EXPECT_EQ(FileIO::readText(scenariosFile()), scenarios);
    }

    // Recording a scenario ends the hold and its notice, for this start and the next.
    {
        const auto store = makeDevices();
        store->recordNewScenario("Neu", "mic.fill");
        EXPECT_EQ(holdNotice(), "<none>");
        VirtualTime::advance(3s);
    }
    LoadNotices::shared().reset();
    const auto store = makeDevices();
    EXPECT_FALSE(store->scenarios().isRecordingHeld());
    EXPECT_EQ(holdNotice(), "<none>");
    store->devices().front()->setName("Vier");
    VirtualTime::advance(3s);
    ASSERT_TRUE(store->scenarios().scenario("Neu"));
    EXPECT_THAT(names(*store->scenarios().scenario("Neu")->configs), ElementsAre("Vier"));
}

// A crash loses no edit older than 2 s: the save starts 1.5 s after the first edit it holds, which leaves
// half a second for a late main queue, the encoding, the write and the flush to disk.
TEST_F(DevicesStoreDamagedFiles, EditsThatNeverPauseAreSavedOneAndAHalfSecondsAfterTheFirstUnsavedOne) {
    put(devicesFile(), JsonCoding::encode(std::vector{named("A")}).dump());
    const auto store = makeDevices();
    GraphStore& a = *store->devices().front();
    const auto stored = [] { return storedPatches().front().name; };

    // An edit every 300 ms, from t = 0 s.
    int edits = 0;
    const auto editFor = [&](Duration span) {
        for (Duration t{}; t < span; t += 300ms) {
            a.setName("A" + std::to_string(edits++));
            VirtualTime::advance(300ms);
        }
    };
    editFor(1200ms);  // A0 … A3, now t = 1.2 s
    a.setName("A4");
    ++edits;
    VirtualTime::advance(299ms);
    EXPECT_EQ(stored(), "A");
    VirtualTime::advance(1ms);
    EXPECT_EQ(stored(), "A4");  // t = 1.5 s

    // The next save waits for no more than 1.5 s after the first edit it holds (A5, t = 1.5 s).
    editFor(1500ms);  // A5 … A9, the last at t = 2.7 s, now t = 3 s
    EXPECT_EQ(stored(), "A9");
    // A pause of half a second saves as before.
    a.setName("Ende");
    VirtualTime::advance(499ms);
    EXPECT_EQ(stored(), "A9");
    VirtualTime::advance(1ms);
    EXPECT_EQ(stored(), "Ende");
}

TEST_F(DevicesStoreDamagedFiles, AFailedSaveIsToldUntilOneSucceedsAndLeftoversOfCrashedSavesGoAtTheStart) {
    put(devicesFile(), JsonCoding::encode(std::vector{named("A")}).dump());
    const auto leftover = Paths::applicationSupport() / "devices.json.tmp-x1Y2z3";
    put(leftover, "[{");
    const auto store = makeDevices();
    EXPECT_FALSE(fs::exists(leftover));

    // A folder in the file's place: the new file cannot be renamed over it.
    fs::remove(devicesFile());
    fs::create_directories(devicesFile() / "inside");
    store->devices().front()->setName("B");
    VirtualTime::advance(1s);
    EXPECT_THAT(SaveHealth::shared().failures(),
                ElementsAre(std::pair<const std::string, std::string>(
                    "devices.json", "Speichern fehlgeschlagen: Ein Ordner steht an Stelle der Datei")));

    fs::remove_all(devicesFile());
    store->devices().front()->setName("C");
    VirtualTime::advance(1s);
    EXPECT_TRUE(SaveHealth::shared().healthy());
    EXPECT_THAT(names(storedPatches()), ElementsAre("C"));
}

// What saves of a run killed while they wrote left in the user's data goes at the next start, and
// nothing else; in a folder the user chose, at the next export there.
TEST_F(DevicesStoreDamagedFiles, LeftoversOfKilledSavesGoAtTheStartAndOldOnesBesideAnExport) {
    put(devicesFile(), JsonCoding::encode(std::vector{named("A")}).dump());
    const fs::path data = Paths::applicationSupport();
    const struct {
        fs::path file;
        bool removed;
    } files[] = {
        {data / "presets/1-2-3/Warm.plist.tmp-a1B2c3", true},
        {data / "profiles/Live.ferrowave.tmp-Z9y8x7", true},
        {data / "backup-2026-01-01T00-00-00Z.ferrowave.tmp-q1w2e3", true},
        {data / "devices.json.corrupt-2026-01-01T00:00:00Z.tmp-abcdef", true},
        {data / "presets/1-2-3/Warm.plist", false},
        {data / "Notizen.tmp-lang-name", false},
        {data / "elsewhere/x.json.tmp-a1b2c3", false},
    };
    for (const auto& f : files) put(f.file, "x");
    const auto store = makeDevices();
    for (const auto& f : files) EXPECT_EQ(fs::exists(f.file), !f.removed) << f.file;

    const fs::path exported = test::testHome() / "Ferrowave.ferrowave";
    const fs::path old = exported.string() + ".tmp-o1d2e3", fresh = exported.string() + ".tmp-n1e2w3";
    put(old, "x");
    put(fresh, "x");
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::minutes(2));
    test::ScriptedAlerts alerts;
    ConfigTransferUI::runExport(*store, alerts, exported);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(fresh)) << "it may be another export still under way";
    EXPECT_TRUE(fs::exists(exported));
}

// The start removes what saves of a killed run left, never a save of its own under way: one held between
// its temporary file and the rename while the device store starts (as the save of the scenarios, mended
// as they were read, runs on the save queue then) lands whole afterwards. Before, the start removed its
// temporary file and the save failed: "cannot replace … No such file or directory".
TEST_F(DevicesStoreDamagedFiles, TheStartRemovesWhatKilledSavesLeftButNeverASaveOfItsOwnUnderWay) {
    writeIntactFiles();
    const fs::path data = Paths::applicationSupport();
    for (const fs::path& file : {scenariosFile(), devicesFile(), data / "presets/1-2-3/Warm.plist",
                                 data / "profiles/Live.ferrowave"}) {
        SCOPED_TRACE(file.filename().string());
        const fs::path killed = file.string() + ".tmp-k1L2d3";
        put(killed, "[{");
        const std::string text = FileIO::readText(file).value_or("[]");
        FileIO::AtomicWrite held(file, text);
        const auto store = makeDevices();
        EXPECT_FALSE(fs::exists(killed)) << "left by a killed run";
        EXPECT_NO_THROW(held.commit());
        EXPECT_EQ(FileIO::readText(file), text);
    }
    std::size_t temporaries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data))
        temporaries += entry.path().filename().string().find(".tmp-") != std::string::npos;
    EXPECT_EQ(temporaries, 0u);
}

}  // namespace
}  // namespace fw
