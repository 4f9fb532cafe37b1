// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <stdlib.h>

#include "App/DeviceStore/ScenarioStore.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Virtual time starts at 2026-01-01 00:00:00 UTC.
constexpr const char* kCorruptCopy = "scenarios.json.corrupt-2026-01-01T00:00:00Z";

// Built anew on each call. One test below asserts that its folder is testHome(), so the remove and
// write calls here act on the test's own folder.
std::filesystem::path storeFile() { return Paths::applicationSupport() / "scenarios.json"; }

// Takes raw text, so a fixture can also be something that is not valid JSON.
void writeStoreFile(std::string_view text) { FileIO::writeAtomically(storeFile(), text); }

// The ids are written too, so a test can look up a loaded scenario by the id of its own fixture
// object.
void writeStoreFile(const std::vector<Scenario>& scenarios) { writeStoreFile(JsonCoding::encode(scenarios).dump()); }

/// The file once the saves asked for so far are written.
std::optional<std::string> storeFileText() {
    // A save leaves its write as pending work. Reading before that work has run could show the
    // content from before the last save.
    VirtualTime::runPending();
    return FileIO::readText(storeFile());
}

// value() throws when no file exists, so a missing save ends the test instead of passing for an
// empty list.
std::vector<Scenario> storedScenarios() {
    return JsonCoding::decode<std::vector<Scenario>>(Json::parse(storeFileText().value()));
}

std::vector<std::string> namesOf(const std::vector<Scenario>& scenarios) {
    std::vector<std::string> names;
    for (const auto& s : scenarios) names.push_back(s.name);
    return names;
}

// Call it only for scenarios that have configurations: value() throws when configs is not set, as
// in the older form.
std::vector<std::string> configNamesOf(const Scenario& scenario) {
    std::vector<std::string> names;
    for (const auto& c : scenario.configs.value()) names.push_back(c.name);
    return names;
}

// Reads the defaults directly and not through the store, because the two can differ: a stale id
// stays stored while activeID() is empty.
std::optional<std::string> storedActiveID() {
    return UserDefaults::standard().stringValue(ScenarioStore::activeScenarioIDKey);
}

/// The log lines of one level written since the watch was made.
class LogWatch {
public:
    // Starts one past the newest entry: if that has seq 41, since_ is 42, so entry 41 is left out
    // and 42 counts. An empty log starts at 0. Make the watch after any setup whose messages must
    // not count.
    LogWatch() {
        const auto last = FWLog::recent(1);
        since_ = last.empty() ? 0 : last.back().seq + 1;
    }
    // Asks for ringCapacity entries and filters by sequence number and exact level. The order is
    // the one FWLog::recent gives, so back() is the newest match.
    std::vector<std::string> messages(std::string_view level) const {
        std::vector<std::string> found;
        for (const auto& entry : FWLog::recent(static_cast<int>(FWLog::ringCapacity)))
            if (entry.seq >= since_ && entry.level == level) found.push_back(entry.message);
        return found;
    }

private:
    // Inclusive lower bound: the first sequence number that counts as new.
    std::uint64_t since_;
};

// The id is left to PatchConfig's default. The migration test matches patches by id, so it relies
// on two calls giving different ids.
PatchConfig patch(const char* name) { return PatchConfig{.name = name}; }

TEST(ScenarioStoreFile, LoadsWhatTheFileHoldsAndCopiesAnUndecodableFileAsideUnchanged) {
    const Scenario chat{.name = "Chat", .icon = "headphones", .configs = std::vector{patch("Chat Clean")}};
    const std::string valid = JsonCoding::encode(std::vector{chat}).dump();
    const struct {
        // No value means that no file is there at all. That differs from "", an empty file, which
        // is undecodable and gets copied aside.
        std::optional<std::string> file;
        std::vector<std::string> names;
        bool copied;
    } cases[] = {
        {std::nullopt, {}, false},
        {"[]", {}, false},
        {valid, {"Chat"}, false},
        {"", {}, true},
        {"{\"scenarios\": []}", {}, true},
        {"[{\"id\": \"no", {}, true},
    };
    for (const auto& c : cases) {
        // Also removes the copy of the case before. Its name has a fixed virtual time, so a
        // leftover would be taken for a copy made by the next case.
        std::filesystem::remove_all(Paths::applicationSupport());
        if (c.file) writeStoreFile(*c.file);
        const ScenarioStore store;
        const std::string fixture = c.file.value_or("<none>");
        EXPECT_EQ(namesOf(store.scenarios()), c.names) << fixture;
        EXPECT_EQ(store.activeID(), std::nullopt) << fixture;
        // Loading must leave the file byte for byte as it was, even when it cannot be decoded.
        EXPECT_EQ(storeFileText(), c.file) << fixture;
        // A missing copy reads as no value, which is not equal to "". The empty-file case
        // therefore passes only if an empty copy really exists.
        EXPECT_EQ(FileIO::readText(Paths::applicationSupport() / kCorruptCopy),
                  c.copied ? c.file : std::optional<std::string>())
            << fixture;
    }
    // A scenario without "devices" is left out: the others stay, and the file is kept beside as it was.
    std::filesystem::remove_all(Paths::applicationSupport());
    // Written by hand because an encoded Scenario would have the "devices" key, even when the list
    // is empty. Only B lacks it.
    const std::string withB =
        R"([{"id": "6F2B8C1E-3D4A-4B5C-9E8F-0A1B2C3D4E5F", "name": "A", "icon": "x", "devices": []},)"
        R"( {"id": "6F2B8C1E-3D4A-4B5C-9E8F-0A1B2C3D4E50", "name": "B", "icon": "x"}])";
    writeStoreFile(withB);
    const ScenarioStore store;
    EXPECT_THAT(namesOf(store.scenarios()), ElementsAre("A"));
    EXPECT_THAT(namesOf(storedScenarios()), ElementsAre("A"));
    // The copy still holds B, so the entry missing from the list is not lost.
    EXPECT_EQ(FileIO::readText(Paths::applicationSupport() / kCorruptCopy), withB);
}

TEST(ScenarioStoreFile, TheNextSaveReplacesAnUndecodableFileAndItsCopyStays) {
    writeStoreFile("garbage");
    ScenarioStore store;
    // The undecodable file gave an empty list, so this save writes "Neu" alone. The old text
    // survives only in the copy that was made on loading.
    store.recordNew("Neu", "mic.fill", {patch("Chat")}, {});
    EXPECT_THAT(namesOf(storedScenarios()), ElementsAre("Neu"));
    EXPECT_EQ(FileIO::readText(Paths::applicationSupport() / kCorruptCopy), "garbage");
    EXPECT_EQ(storeFile().parent_path(), test::testHome());
}

// When a file cannot be read, its content is unknown and no copy can be made. The store must then
// refuse to save, while its list in memory still takes changes.
TEST(ScenarioStoreFile, AFileThatCannotBeReadIsKeptAndNoSaveOverwritesIt) {
    const struct {
        const char* kind;
        void (*make)();
    } cases[] = {
        {"a folder in its place", [] { std::filesystem::create_directories(storeFile()); }},
        // Reading /proc/self/mem at offset 0 fails with an I/O error, even for root.
        {"an I/O error", [] { std::filesystem::create_symlink("/proc/self/mem", storeFile()); }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(Paths::applicationSupport());
        // remove_all took the folder itself away, and create_symlink does not make missing parent
        // folders.
        std::filesystem::create_directories(Paths::applicationSupport());
        c.make();
        // Made before the store, because the load error is logged while the store is being
        // constructed.
        const LogWatch log;
        ScenarioStore store;
        EXPECT_TRUE(store.scenarios().empty()) << c.kind;
        EXPECT_THAT(log.messages("error"), ElementsAre(HasSubstr("scenarios.json nicht lesbar"))) << c.kind;

        store.recordNew("Neu", "mic.fill", {}, {});
        EXPECT_THAT(namesOf(store.scenarios()), ElementsAre("Neu")) << c.kind;
        // The load error is already in the log, so the refused save has to be the last entry. No
        // pending work is run first: the refusal is logged within recordNew.
        EXPECT_THAT(log.messages("error").back(), HasSubstr("scenarios.json nicht gesichert")) << c.kind;
        // symlink_status looks at the link itself. Following it would reach /proc/self/mem, which
        // counts as a regular file. A regular file at the path itself would mean that a save had
        // replaced what was there.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(storeFile()))) << c.kind;
        EXPECT_FALSE(std::filesystem::exists(Paths::applicationSupport() / kCorruptCopy)) << c.kind;
    }
}

TEST(ScenarioStoreFile, AnUndecodableFileThatCannotBeCopiedAsideIsKept) {
    writeStoreFile("garbage");
    // A folder under the copy's exact name makes the copying fail. The name can be known
    // beforehand because virtual time stands still.
    std::filesystem::create_directory(Paths::applicationSupport() / kCorruptCopy);
    const LogWatch log;
    ScenarioStore store;
    store.recordNew("Neu", "mic.fill", {}, {});
    EXPECT_EQ(storeFileText(), "garbage");
    // Two errors in this order: the failed copy on loading, then the refused save. Without a copy,
    // saving would destroy the only remaining text.
    EXPECT_THAT(log.messages("error"), ElementsAre(HasSubstr(kCorruptCopy), HasSubstr("nicht gesichert")));
}

TEST(ScenarioStoreFile, SaveFailuresAreLoggedAndTheListInMemoryStays) {
    {
        SCOPED_TRACE("the file cannot be replaced");
        ScenarioStore store;
        // Made after the store has loaded, so loading met no file and raised no objection. Only
        // the later write runs into the folder.
        std::filesystem::create_directories(storeFile());
        const LogWatch log;
        store.recordNew("Neu", "mic.fill", {}, {});
        VirtualTime::runPending();
        EXPECT_THAT(log.messages("error"), ElementsAre(HasSubstr("scenarios.json nicht gesichert: cannot replace")));
        EXPECT_THAT(namesOf(store.scenarios()), ElementsAre("Neu"));
    }
    {
        SCOPED_TRACE("a name that is not UTF-8 cannot be encoded");
        // The block above left a folder at this path. It would disturb loading and make the
        // existence check at the end meaningless.
        std::filesystem::remove_all(storeFile());
        ScenarioStore store;
        const LogWatch log;
        // The byte 0xFF never occurs in valid UTF-8, so encoding the list fails and no file may
        // appear.
        store.recordNew("\xFF", "mic.fill", {}, {});
        VirtualTime::runPending();
        EXPECT_THAT(log.messages("error"), ElementsAre(HasSubstr("scenarios.json nicht gesichert")));
        EXPECT_FALSE(std::filesystem::exists(storeFile()));
    }
    {
        SCOPED_TRACE("the folder cannot be made");
        FileIO::writeAtomically(test::testHome() / "plain-file", std::string_view("x"));
        // A path below a regular file cannot be created, not even by root. This block comes last
        // because the variable stays changed for the rest of the test.
        setenv("FERROWAVE_HOME", (test::testHome() / "plain-file" / "data").c_str(), 1);
        ScenarioStore store;
        const LogWatch log;
        // Calls save directly: the list has not changed, yet the write is still attempted and its
        // failure logged.
        store.save();
        VirtualTime::runPending();
        EXPECT_THAT(log.messages("error"), ElementsAre(HasSubstr("cannot create folder")));
    }
}

// GoogleTest builds a new fixture object for each test, so a test may change these scenarios
// without affecting the next one.
class ScenarioStoreTest : public ::testing::Test {
protected:
    // Two output volumes and one mute let a test tell merging from replacing: a recording that
    // names only "A" must leave "B" and "mic" alone.
    Scenario podcast{.name = "Podcast",
                     .icon = "mic.fill",
                     .configs = std::vector{patch("Mic"), patch("Call")},
                     .hardware = ScenarioHardware{.outputVolumes = {{"A", 0.2f}, {"B", 0.4f}},
                                                  .inputMuted = {{"mic", true}}}};
    Scenario gaming{.name = "Gaming", .icon = "gamecontroller.fill", .configs = std::vector{patch("Game")}};
    // Differs from gaming's name only in case. Its configs are an empty list, which is not the
    // same as having none set.
    Scenario gamingToo{.name = "gaming", .icon = "headphones", .configs = std::vector<PatchConfig>{}};
};

TEST_F(ScenarioStoreTest, TheStoredActiveIDIsRestoredOnlyWhenItNamesAListedScenario) {
    writeStoreFile(std::vector{podcast, gaming});
    std::string lower = gaming.id.uuidString();
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const struct {
        std::optional<std::string> stored;
        std::optional<UUID> active;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {gaming.id.uuidString(), gaming.id},
        {lower, gaming.id},
        {UUID::random().uuidString(), std::nullopt},
        {"kein UUID", std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.stored)
            UserDefaults::standard().set(ScenarioStore::activeScenarioIDKey, PlistValue(*c.stored));
        else
            UserDefaults::standard().remove(ScenarioStore::activeScenarioIDKey);
        const ScenarioStore store;
        EXPECT_EQ(store.activeID(), c.active) << c.stored.value_or("<none>");
        // Restoring never rewrites the defaults: the lower-case spelling stays lower-case, and an
        // id that matches no scenario is not cleared.
        EXPECT_EQ(storedActiveID(), c.stored) << "a stale id stays stored";
    }
}

TEST_F(ScenarioStoreTest, SettingTheActiveScenarioRemembersItWithoutSavingTheFile) {
    writeStoreFile(std::vector{podcast});
    // Removed so that a file at the end would reveal a save. The store therefore starts with an
    // empty list, and setActive accepts an id that is not listed.
    std::filesystem::remove(storeFile());
    ScenarioStore store;
    std::vector<std::optional<UUID>> announced;
    const auto subscription = store.activeIDChanged.connect([&](const auto& id) { announced.push_back(id); });

    store.setActive(podcast.id);
    EXPECT_EQ(store.activeID(), podcast.id);
    EXPECT_EQ(storedActiveID(), podcast.id.uuidString());
    store.setActive(std::nullopt);
    EXPECT_EQ(storedActiveID(), std::nullopt);
    // One announcement for each setActive call, with the new value, and none for connecting.
    EXPECT_THAT(announced, ElementsAre(podcast.id, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(storeFile()));
}

TEST_F(ScenarioStoreTest, RecordingReplacesTheActiveScenariosConfigsAndMergesItsHardware) {
    // Device states of the older form are added to check that recording leaves them as they are.
    podcast.devices = {ScenarioDeviceState{.id = UUID::random()}};
    writeStoreFile(std::vector{podcast, gaming});
    ScenarioStore store;
    int changes = 0;
    const auto subscription = store.scenariosChanged.connect([&](const auto&) { ++changes; });

    store.recordActive({patch("New")}, ScenarioHardware{.outputVolumes = {{"A", 0.9f}}});
    EXPECT_EQ(changes, 0) << "no scenario is active";

    store.setActive(podcast.id);
    // Merged key by key: "A" goes from 0.2 to 0.9, "B" keeps 0.4, "c" is added and the mute of
    // "mic" stays. The configurations are replaced as a whole, so "Mic" and "Call" give way to
    // "New".
    store.recordActive({patch("New")}, ScenarioHardware{.outputVolumes = {{"A", 0.9f}}, .inputVolumes = {{"c", 0.5f}}});
    EXPECT_EQ(changes, 1);
    // The list in memory and the saved file must agree, so both go through the same checks.
    for (const auto& scenarios : {store.scenarios(), storedScenarios()}) {
        const Scenario& recorded = scenarios.at(0);
        EXPECT_THAT(configNamesOf(recorded), ElementsAre("New"));
        EXPECT_EQ(recorded.hardware, (ScenarioHardware{.outputVolumes = {{"A", 0.9f}, {"B", 0.4f}},
                                                       .inputVolumes = {{"c", 0.5f}},
                                                       .inputMuted = {{"mic", true}}}));
        EXPECT_EQ(recorded.devices, podcast.devices);
        EXPECT_THAT(configNamesOf(scenarios.at(1)), ElementsAre("Game"));
        EXPECT_EQ(scenarios.at(1).hardware, std::nullopt);
    }

    // A stale active id records nothing.
    store.setScenarios({gaming});
    store.recordActive({patch("Lost")}, {});
    EXPECT_THAT(configNamesOf(store.scenarios().at(0)), ElementsAre("Game"));
}

TEST_F(ScenarioStoreTest, RecordingANewScenarioFirstRecordsTheActiveOneThenAppendsAndActivatesIt) {
    writeStoreFile(std::vector{podcast, gaming});
    ScenarioStore store;
    store.setActive(podcast.id);
    const ScenarioHardware now{.outputVolumes = {{"A", 1.0f}}};

    const UUID id = store.recordNew("Abend", "house.fill", {patch("Now")}, now);
    EXPECT_EQ(store.activeID(), id);
    EXPECT_EQ(storedActiveID(), id.uuidString());
    const auto stored = storedScenarios();
    EXPECT_THAT(namesOf(stored), ElementsAre("Podcast", "Gaming", "Abend"));
    // Podcast was active, so it took over the current configurations before the new scenario was
    // appended. Its "Mic" and "Call" are gone.
    EXPECT_THAT(configNamesOf(stored[0]), ElementsAre("Now"));
    const Scenario& added = stored[2];
    EXPECT_EQ(added.id, id);
    EXPECT_EQ(added.icon, "house.fill");
    EXPECT_THAT(configNamesOf(added), ElementsAre("Now"));
    // A new scenario has no earlier hardware to merge with, so it holds exactly the values passed
    // in.
    EXPECT_EQ(added.hardware, now);
    EXPECT_TRUE(added.devices.empty());
}

TEST_F(ScenarioStoreTest, RenameAndRemoveSaveAndKeepTheActiveIDTrue) {
    writeStoreFile(std::vector{podcast, gaming});
    ScenarioStore store;
    store.setActive(podcast.id);

    store.rename(gaming.id, "Spielen", "airplane");
    EXPECT_EQ(storedScenarios().at(1).name, "Spielen");
    EXPECT_EQ(storedScenarios().at(1).icon, "airplane");
    EXPECT_EQ(store.activeID(), podcast.id);

    // With the file gone, its return shows whether a call saved.
    std::filesystem::remove(storeFile());
    store.rename(UUID::random(), "Niemand", "x");
    EXPECT_FALSE(std::filesystem::exists(storeFile())) << "an unknown id does nothing";
    // Nothing matches this id, but the list in memory is written out again, which brings back the
    // deleted file with both scenarios.
    store.remove(UUID::random());
    EXPECT_THAT(namesOf(storedScenarios()), ElementsAre("Podcast", "Spielen")) << "an unknown id still saves";

    store.remove(gaming.id);
    EXPECT_EQ(storedActiveID(), podcast.id.uuidString());
    // Removing the active scenario clears the active id in the store and in the defaults. Removing
    // another one, as just before, leaves it alone.
    store.remove(podcast.id);
    EXPECT_EQ(store.activeID(), std::nullopt);
    EXPECT_EQ(storedActiveID(), std::nullopt);
    EXPECT_EQ(storeFileText(), "[]");
}

// Two scenarios stored under one id are both kept, the second under a new id, and the user told: as one
// they were removed together, so removing one of them lost the other.
TEST_F(ScenarioStoreTest, AScenarioUnderAnEarlierOnesIDGetsANewOne) {
    // The twin keeps the name "Gaming", so the two stay distinguishable although they share an id.
    Scenario twin = gaming;
    twin.id = podcast.id;
    writeStoreFile(std::vector{podcast, twin});
    UserDefaults::standard().set(ScenarioStore::activeScenarioIDKey, PlistValue(podcast.id.uuidString()));
    // The notices are shared by the whole process. Without a reset before loading, earlier ones
    // would spoil the count of one below.
    LoadNotices::shared().reset();
    ScenarioStore store;
    ASSERT_THAT(namesOf(store.scenarios()), ElementsAre("Podcast", "Gaming"));
    // The first in list order keeps the id, so the stored active id still means Podcast.
    EXPECT_EQ(store.scenarios()[0].id, podcast.id);
    EXPECT_NE(store.scenarios()[1].id, podcast.id);
    EXPECT_EQ(store.activeID(), podcast.id);
    ASSERT_EQ(LoadNotices::shared().notices().size(), 1u);
    EXPECT_THAT(LoadNotices::shared().notices()[0].text,
                HasSubstr("Ein Szenario hatte dieselbe ID wie ein anderes und hat eine neue bekommen."));
    store.remove(podcast.id);
    EXPECT_THAT(namesOf(storedScenarios()), ElementsAre("Gaming"));
}

TEST_F(ScenarioStoreTest, FindsAScenarioByNameIgnoringCaseTheFirstInListOrder) {
    writeStoreFile(std::vector{podcast, gaming, gamingToo});
    const ScenarioStore store;
    EXPECT_EQ(store.scenario("podcast")->id, podcast.id);
    // Both "Gaming" and "gaming" match, and the earlier one wins. That holds even for the query
    // "gaming", which is spelled exactly like the later one.
    EXPECT_EQ(store.scenario("GAMING")->id, gaming.id);
    EXPECT_EQ(store.scenario("gaming")->id, gaming.id);
    // The whole name has to match; a beginning is not enough.
    EXPECT_EQ(store.scenario("Pod"), std::nullopt);
}

TEST_F(ScenarioStoreTest, OlderScenariosBecomeOneConfigurationPerKnownPatchInTheBaseOrder) {
    const PatchConfig first = patch("Erstes");
    const PatchConfig second = patch("Zweites");
    // An id that no patch passed to migrateLegacy has, so its device states must be dropped.
    const UUID gone = UUID::random();
    const Scenario old{.name = "Alt",
                       .icon = "mic.fill",
                       .hardware = ScenarioHardware{.inputMuted = {{"mic", false}}},
                       .devices = {ScenarioDeviceState{.id = first.id, .running = true},
                                   ScenarioDeviceState{.id = gone},
                                   ScenarioDeviceState{.id = second.id, .outputMuted = true}}};
    const Scenario orphaned{.name = "Älter", .icon = "x", .devices = {ScenarioDeviceState{.id = gone}}};
    gaming.devices = {ScenarioDeviceState{.id = first.id}};
    writeStoreFile(std::vector{old, gaming, orphaned});

    ScenarioStore store;
    const LogWatch log;
    // The base order is the reverse of the order in the old device list, so the result shows which
    // of the two decides.
    store.migrateLegacy({second, first});

    for (const auto& scenarios : {store.scenarios(), storedScenarios()}) {
        EXPECT_THAT(configNamesOf(scenarios[0]), ElementsAre("Zweites", "Erstes"));
        // Each state follows its patch by id: the muted output belongs to "Zweites", now first,
        // and running to "Erstes", now second.
        EXPECT_TRUE(scenarios[0].configs->at(0).outputMuted);
        EXPECT_TRUE(scenarios[0].configs->at(1).running);
        EXPECT_TRUE(scenarios[0].devices.empty());
        EXPECT_EQ(scenarios[0].hardware, old.hardware);
        EXPECT_THAT(configNamesOf(scenarios[1]), ElementsAre("Game"));
        EXPECT_EQ(scenarios[1].devices.size(), 1u) << "a scenario with configurations is left untouched";
        // With no known patch left, the result is an empty list and not an unset one. The scenario
        // thus counts as converted and is skipped next time.
        EXPECT_TRUE(scenarios[2].configs->empty());
        EXPECT_EQ(scenarios[2].hardware, std::nullopt);
    }
    // Only converted scenarios are named, in list order. "Gaming" already had configurations and
    // is missing here.
    EXPECT_THAT(log.messages("info"), ElementsAre("Szenarien ins Vollformat umgerechnet: Alt, Älter"));

    // Nothing left to convert: the file is not touched.
    writeStoreFile(storeFileText().value() + " ");
    ScenarioStore again;
    again.migrateLegacy({second, first});
    // The added space is valid JSON but would vanish if the list were encoded again, so finding it
    // proves that nothing was saved.
    EXPECT_THAT(storeFileText().value(), ::testing::EndsWith("] "));
}

}  // namespace
}  // namespace fw
