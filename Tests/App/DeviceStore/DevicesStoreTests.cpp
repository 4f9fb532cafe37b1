// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>
#include <limits>
#include <random>

#include "App/Support/DevicesStoreFixture.hpp"
#include "App/Support/PatchChangeDescription.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/TestEnvironment.hpp"
#include "Support/RandomRuns.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Category = FWLog::Category;

// Virtual time starts at 2026-01-01 00:00:00 UTC.
constexpr const char* kCorruptCopy = "devices.json.corrupt-2026-01-01T00:00:00Z";

// These cases build a DevicesStore through makeDevices() over a devices.json they write first,
// then compare three things: the list in memory, the stored file and the driver's names. Time is
// virtual, so an edit reaches the file once a case advances the clock past the half-second save
// delay; a file check made without that advance sees the old content. The fixture's hardware,
// ducking, lifecycle and log doubles outlive a single store, so cases clear the recorded calls or
// log lines just before the step they check.
class DevicesStoreTests : public test::DevicesStoreTest {
protected:
    /// Three stored patches A, B, C, loaded.
    std::unique_ptr<DevicesStore> loadABC() {
        // Rewrites the file on each call, so a case that calls this in a loop starts from A, B, C
        // again, whatever order the round before saved.
        writeDevicesFile({named("A"), named("B"), named("C")});
        return makeDevices();
    }

    // Returns the first patch with that name. A missing name is recorded as a non-fatal failure
    // and yields a default id, so the case runs on and later checks may fail as a consequence.
    static UUID idOf(const DevicesStore& store, std::string_view name) {
        for (const auto& p : store.devices())
            if (p->name() == name) return p->id();
        ADD_FAILURE() << "no patch " << name;
        return {};
    }
};

TEST_F(DevicesStoreTests, LoadsTheStoredPatchesOrTheDefaultOneAndCopiesAnUndecodableFileAside) {
    const std::string three = JsonCoding::encode(std::vector{named("A"), named("B"), named("C")}).dump();
    // "copied" states whether the file's raw text must turn up under the corrupt name. An empty
    // array is valid JSON, yet it is treated like garbage: the default patch is loaded and the
    // file is copied aside.
    const struct {
        std::optional<std::string> file;
        std::vector<std::string> names;
        bool copied;
    } cases[] = {
        {std::nullopt, {"Chat Clean"}, false},
        {three, {"A", "B", "C"}, false},
        {"[]", {"Chat Clean"}, true},
        {"garbage", {"Chat Clean"}, true},
        {R"([3, "P"])", {"Chat Clean"}, true},
        // A value that does not read costs only itself: the patch takes its default name.
        {R"([{"name": 3}, {"name": "B"}])", {"Virtuelles Gerät", "B"}, true},
    };
    for (const auto& c : cases) {
        const std::string fixture = c.file.value_or("<none>");
        // The clock stands still during the loop, so each copy would get the same file name.
        // Without clearing the folder, a copy left by one row could be mistaken for the next
        // row's.
        std::filesystem::remove_all(Paths::applicationSupport());
        if (c.file) writeDevicesFile(*c.file);
        const auto store = makeDevices();
        EXPECT_EQ(names(*store), c.names) << fixture;
        ASSERT_NE(store->selected(), nullptr) << fixture;
        EXPECT_EQ(store->selected(), store->devices().front().get()) << fixture;
        // Loading alone does not touch the stored file: undecodable text stays in place, and a
        // missing file stays missing (both sides are then nullopt).
        EXPECT_EQ(devicesFileText(), c.file) << fixture;
        EXPECT_EQ(FileIO::readText(Paths::applicationSupport() / kCorruptCopy),
                  c.copied ? c.file : std::optional<std::string>())
            << fixture;
        EXPECT_EQ(ducking.devices, store.get()) << fixture;
    }
    // The default patch comes with its voice chain.
    std::filesystem::remove_all(Paths::applicationSupport());
    // The six stores built in the loop have left their calls here; clearing them lets the last
    // check see exactly what one construction does.
    ducking.calls.clear();
    const auto fresh = makeDevices();
    EXPECT_THAT(fresh->devices().front()->chains(),
                ElementsAre(::testing::Field(&FilterChain::name, "Stimme")));
    EXPECT_THAT(ducking.calls, ElementsAre("migrateLegacy", "refresh"));
}

// The columns the flow graph kept for every patch in a setting move into the stored patches once: a
// patch with columns of its own keeps them, the next save stores them, and the setting is gone.
TEST_F(DevicesStoreTests, TheCardColumnsSettingMovesIntoThePatchesOnce) {
    PatchConfig a = named("A"), b = named("B");
    b.cardColumns = CardColumns{{"source|mic", 1}};
    writeDevicesFile({a, b});
    const std::string key = "graphGridColumnsV1";
    // The setting is one JSON text with keys of the form patch id, slash, card. For A it holds
    // "<id of A>/source|mic": 3, which must arrive in A as "source|mic": 3.
    UserDefaults::standard().set(key, PlistValue(R"({")" + a.id.uuidString() + R"(/source|mic": 3, "chain|X": 2})"));

    // "chain|X" names a card no patch has: no patch takes it.
    const auto store = makeDevices();
    EXPECT_EQ(store->devices()[0]->document().cardColumns(), (CardColumns{{"source|mic", 3}}));
    EXPECT_EQ(store->devices()[1]->document().cardColumns(), (CardColumns{{"source|mic", 1}}));
    EXPECT_EQ(UserDefaults::standard().stringValue(key), std::nullopt);
    // Up to here the columns were checked in memory only. One second is longer than the save
    // delay, so the file read next must hold them too.
    VirtualTime::advance(1s);
    const auto stored = storedPatches();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].cardColumns, (CardColumns{{"source|mic", 3}}));
    EXPECT_EQ(stored[1].cardColumns, (CardColumns{{"source|mic", 1}}));
}

TEST_F(DevicesStoreTests, TheNextSaveReplacesAnUndecodableFileAndAnUnreadableOneIsNeverOverwritten) {
    writeDevicesFile("garbage");
    {
        // The inner scope ends this store before its folder is deleted below, so the second half
        // runs with a single store over the path.
        const auto store = makeDevices();
        store->devices().front()->setName("Neu");
        VirtualTime::advance(500ms);
        EXPECT_THAT(names(storedPatches()), ElementsAre("Neu"));
        EXPECT_EQ(FileIO::readText(Paths::applicationSupport() / kCorruptCopy), "garbage");
    }
    std::filesystem::remove_all(Paths::applicationSupport());
    // A directory at the file's path makes both reading and writing fail although the path exists.
    // That separates this case from a missing file, and from an undecodable one that may be
    // replaced.
    std::filesystem::create_directories(devicesFile());
    log.clear();
    const auto store = makeDevices();
    EXPECT_THAT(names(*store), ElementsAre("Chat Clean"));
    store->devices().front()->setName("Neu");
    VirtualTime::advance(500ms);
    EXPECT_TRUE(std::filesystem::is_directory(devicesFile()));
    // Exactly two lines in this order: the first from loading, the second from the save that the
    // rename asked for.
    EXPECT_THAT(log.lines(Category::app), ElementsAre(HasSubstr("devices.json nicht lesbar"),
                                                      HasSubstr("devices.json nicht gesichert")));
    // The driver follows even when the file cannot be written.
    EXPECT_THAT(driverNames(), ElementsAre("Neu"));
}

TEST_F(DevicesStoreTests, ABurstOfEditsSavesOnceHalfASecondAfterTheLastRecordingTheActiveScenarioFirst) {
    const auto store = loadABC();
    // The new scenario becomes the active one and starts with no configurations, so the names
    // found in it further down can only come from the save.
    store->scenarios().recordNew("Szene", "mic.fill", {}, {});
    const auto before = devicesFileText();
    std::vector<std::optional<std::string>> fileWhenRecorded;
    // Each notification notes what the file holds at that moment. Finding the old text there shows
    // that the scenario was recorded before the file was written.
    const auto recorded = store->scenarios().scenariosChanged.connect(
        [&](const std::vector<Scenario>&) { fileWhenRecorded.push_back(devicesFileText()); });
    const auto revision = store->controlRevision();

    GraphStore& a = *store->devices().front();
    // The ten edits fall at 0, 30, … 270 ms and the loop ends at 300 ms. The next 460 ms lead to
    // 490 ms after the last edit, where nothing may be saved yet; 10 ms more make the full 500. A
    // delay counted from the first edit would have run out at 500 ms on this clock and failed the
    // check at 760.
    for (int i = 0; i < 10; ++i) {
        a.setName("A" + std::to_string(i));
        VirtualTime::advance(30ms);
    }
    // The last edit came 30 ms ago.
    VirtualTime::advance(460ms);
    EXPECT_EQ(devicesFileText(), before);
    EXPECT_THAT(fileWhenRecorded, IsEmpty());
    VirtualTime::advance(10ms);
    EXPECT_THAT(names(storedPatches()), ElementsAre("A9", "B", "C"));
    // The scenario was recorded before the file was written, once.
    EXPECT_THAT(fileWhenRecorded, ElementsAre(before));
    EXPECT_THAT(names(*store->scenarios().scenarios().front().configs), ElementsAre("A9", "B", "C"));
    // The revision counts edits, not saves: ten renames raise it by ten although they share one
    // write.
    EXPECT_EQ(store->controlRevision(), revision + 10);
    EXPECT_THAT(driverNames(), ElementsAre("A9", "B", "C"));

    // Two more idle seconds would bring out a second save, for instance one set off by recording
    // the scenario itself.
    VirtualTime::advance(2s);
    EXPECT_EQ(fileWhenRecorded.size(), 1u);
}

TEST_F(DevicesStoreTests, TheControlRevisionStopsAtItsLargestValue) {
    const auto store = loadABC();
    constexpr auto top = std::numeric_limits<std::uint64_t>::max();
    // Starting one below the top, the first rename reaches the largest value. The added patch and
    // the second rename must then leave it there; an unsigned counter that simply went on would
    // wrap to 0 and look older than before.
    store->setControlRevision(top - 1);
    store->devices().front()->setName("X");
    store->addDevice();
    store->devices().front()->setName("Y");
    EXPECT_EQ(store->controlRevision(), top);
}

TEST_F(DevicesStoreTests, AddedPatchesAreNumberedColouredInTurnAndSelected) {
    const auto store = loadABC();
    const auto revision = store->controlRevision();
    ducking.calls.clear();
    store->addDevice();
    ASSERT_EQ(store->devices().size(), 4u);
    const GraphStore& added = *store->devices().back();
    // The number is the length of the list with the new patch in it: 3 + 1 = 4.
    EXPECT_EQ(added.name(), "Virtuelles Gerät 4");
    EXPECT_EQ(added.colorKey(), "green");
    EXPECT_EQ(store->selected(), &added);
    EXPECT_EQ(store->controlRevision(), revision + 1);
    EXPECT_THAT(ducking.calls, ElementsAre("refresh"));
    VirtualTime::advance(500ms);
    EXPECT_THAT(names(storedPatches()), ElementsAre("A", "B", "C", "Virtuelles Gerät 4"));

    // Seven more make 3 + 1 + 7 = 11 patches, so index 10 is the eleventh and carries that number
    // in its name.
    for (int i = 0; i < 7; ++i) store->addDevice();
    EXPECT_EQ(store->devices()[10]->name(), "Virtuelles Gerät 11");
    EXPECT_EQ(store->devices()[10]->colorKey(), "teal");
    EXPECT_EQ(store->devices()[9]->colorKey(), "lime");
}

TEST_F(DevicesStoreTests, ACopyFollowsItsOriginalWithItsDuckingRulesOffAndAimedAtTheCopy) {
    const UUID other = UUID::random();
    PatchConfig a = named("A");
    // The rule aims at its own patch, at a source of another patch and at a sink of its own patch,
    // so the copy has to tell its own targets from foreign ones. The other patch's id is drawn
    // beforehand because the rule names it before that patch is built.
    const DuckRule rule{.id = UUID::random(),
                        .enabled = true,
                        .targets = {DuckTarget::patch(a.id), DuckTarget::source(other, "game"),
                                    DuckTarget::sink(a.id, "spk")}};
    a.sources = {PatchEndpoint{.uid = "mic", .duckRule = rule}, PatchEndpoint{.uid = "line"}};
    PatchConfig b = named("B");
    b.id = other;
    writeDevicesFile({a, b});
    const auto store = makeDevices();
    ducking.calls.clear();
    const auto revision = store->controlRevision();

    store->duplicate(a.id);
    ASSERT_THAT(names(*store), ElementsAre("A", "A Kopie", "B"));
    const GraphStore& copy = *store->devices()[1];
    EXPECT_NE(copy.id(), a.id);
    EXPECT_EQ(store->selected(), &copy);
    EXPECT_FALSE(copy.isRunning());
    const DuckRule& copied = copy.sources().front().duckRule.value();
    EXPECT_NE(copied.id, rule.id);
    EXPECT_FALSE(copied.enabled);
    // Targets that carried the original's id now carry the copy's, with the sink's uid unchanged.
    // The target in the other patch stays as it was, and so does the order.
    EXPECT_THAT(copied.targets, ElementsAre(DuckTarget::patch(copy.id()), DuckTarget::source(other, "game"),
                                            DuckTarget::sink(copy.id(), "spk")));
    EXPECT_FALSE(copy.sources()[1].duckRule);
    // The original keeps its rule with the same id, still enabled and aimed at itself; rewriting
    // the targets must work on a copy of the rule.
    EXPECT_EQ(store->devices()[0]->sources().front().duckRule, rule);
    EXPECT_EQ(store->controlRevision(), revision + 1);
    EXPECT_THAT(ducking.calls, ElementsAre("refresh"));

    store->duplicate(UUID::random());
    EXPECT_EQ(store->devices().size(), 3u);
    EXPECT_EQ(store->controlRevision(), revision + 1);
}

TEST_F(DevicesStoreTests, AMovedPatchTakesTheTargetsPlace) {
    // The moved patch ends at the index its target had before the move. Moving A (0) onto C (2)
    // gives B, C, A, so A lands behind its target; moving C (2) onto A (0) gives C, A, B, so C
    // lands in front of it.
    const struct {
        const char* moved;
        const char* target;
        std::vector<std::string> order;
    } cases[] = {
        {"A", "C", {"B", "C", "A"}},
        {"C", "A", {"C", "A", "B"}},
        {"B", "C", {"A", "C", "B"}},
        {"B", "A", {"B", "A", "C"}},
    };
    for (const auto& c : cases) {
        const auto store = loadABC();
        const auto revision = store->controlRevision();
        store->moveDevice(idOf(*store, c.moved), idOf(*store, c.target));
        EXPECT_EQ(names(*store), c.order) << c.moved << " → " << c.target;
        EXPECT_EQ(store->controlRevision(), revision + 1);
        VirtualTime::advance(500ms);
        EXPECT_EQ(names(storedPatches()), c.order) << c.moved << " → " << c.target;
        EXPECT_EQ(driverNames(), c.order) << c.moved << " → " << c.target;
    }

    // Onto itself, or with an id that names no patch: nothing changes and nothing is saved.
    writeDevicesFile({named("A"), named("B"), named("C")});
    const auto store = makeDevices();
    const auto revision = store->controlRevision();
    const auto file = devicesFileText();
    store->moveDevice(idOf(*store, "B"), idOf(*store, "B"));
    store->moveDevice(idOf(*store, "B"), UUID::random());
    store->moveDevice(UUID::random(), idOf(*store, "B"));
    VirtualTime::advance(1s);
    EXPECT_THAT(names(*store), ElementsAre("A", "B", "C"));
    EXPECT_EQ(store->controlRevision(), revision);
    EXPECT_EQ(devicesFileText(), file);
}

TEST_F(DevicesStoreTests, RemovingKeepsTheListNonEmptyAndASelection) {
    // Removing the only patch puts a new numbered one in its place, not the default patch of a
    // first load. When the selected patch goes, the selection passes to the one that takes its
    // index (A gone, B selected) or, at the end of the list, to the one before it (C gone, B
    // selected). Removing an unselected patch leaves the selection alone.
    const struct {
        std::vector<const char*> patches;
        const char* removed;
        const char* selectedBefore;
        std::vector<std::string> after;
        const char* selectedAfter;
    } cases[] = {
        {{"A"}, "A", "A", {"Virtuelles Gerät 1"}, "Virtuelles Gerät 1"},
        {{"A", "B", "C"}, "C", "C", {"A", "B"}, "B"},
        {{"A", "B", "C"}, "A", "A", {"B", "C"}, "B"},
        {{"A", "B", "C"}, "B", "C", {"A", "C"}, "C"},
        {{"A", "B", "C"}, "B", "A", {"A", "C"}, "A"},
    };
    for (const auto& c : cases) {
        std::vector<PatchConfig> stored;
        for (const char* name : c.patches) stored.push_back(named(name));
        writeDevicesFile(stored);
        const auto store = makeDevices();
        store->setSelectedID(idOf(*store, c.selectedBefore));
        const auto revision = store->controlRevision();
        store->remove(idOf(*store, c.removed));
        const std::string label =
            std::string("removing ") + c.removed + ", " + c.selectedBefore + " selected";
        EXPECT_EQ(names(*store), c.after) << label;
        ASSERT_NE(store->selected(), nullptr) << label;
        EXPECT_EQ(store->selected()->name(), c.selectedAfter) << label;
        // Only a rise is required, not exactly one step, since a removal can also add a patch, as
        // in the first row.
        EXPECT_GT(store->controlRevision(), revision) << label;
        VirtualTime::advance(500ms);
        EXPECT_EQ(names(storedPatches()), c.after) << label;
    }
}

TEST_F(DevicesStoreTests, ARemovedPatchStopsAndClosesItsEditorsAndAnUnknownIdChangesNothing) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    writeDevicesFile(
        {PatchConfig{.name = "Live", .sources = {device("mic")}, .sinks = {device("spk")}}, named("B")});
    const auto store = makeDevices();
    GraphStore& live = *store->devices().front();
    const FilterSlot slot = gainSlot(1.0f);
    // The unit in this slot gives the removal an editor to close. The local slot shares ownership
    // of the unit, so the comparison at the end still works after the patch is gone.
    test::internals(live).setChains({FilterChain{.name = "Kette", .slots = {slot}}});
    store->requestMicAndRefreshAll();
    live.toggleRun();
    VirtualTime::advance(400ms);
    ASSERT_TRUE(live.isRunning());
    // The tone has to be heard first; otherwise the near silence after the removal would prove
    // nothing.
    ASSERT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
    const auto revision = store->controlRevision();

    store->remove(UUID::random());
    EXPECT_EQ(store->devices().size(), 2u);
    EXPECT_EQ(store->controlRevision(), revision);

    // The reference to the patch must not be used after this call, which takes the patch out of
    // the store.
    store->remove(live.id());
    VirtualTime::advance(200ms);
    EXPECT_THAT(names(*store), ElementsAre("B"));
    EXPECT_LT(level("spk", 0), 1e-4f);
    EXPECT_THAT(editors.closed, ElementsAre(slot.unit));
}

TEST_F(DevicesStoreTests, ReplacingAllStopsTheOldPatchesAndStartsNoneOfTheNew) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    writeDevicesFile({PatchConfig{.name = "Live", .sources = {device("mic")}, .sinks = {device("spk")}}});
    const auto store = makeDevices();
    store->requestMicAndRefreshAll();
    store->devices().front()->toggleRun();
    VirtualTime::advance(400ms);
    ASSERT_EQ(store->runningCount(), 1);
    ducking.calls.clear();

    PatchConfig imported = named("Importiert");
    // A patch imported with its running flag set must still not start, so the running count below
    // is 0 even though one of the new patches was stored as running.
    imported.running = true;
    store->replaceAllDevices({imported, named("Zwei")});
    EXPECT_THAT(names(*store), ElementsAre("Importiert", "Zwei"));
    EXPECT_EQ(store->runningCount(), 0);
    EXPECT_EQ(store->selected()->id(), imported.id);
    EXPECT_EQ(hardwareDSP.shutdowns, 1);
    EXPECT_THAT(ducking.calls, ElementsAre("migrateLegacy", "refresh"));
    VirtualTime::advance(500ms);
    EXPECT_THAT(names(storedPatches()), ElementsAre("Importiert", "Zwei"));

    // Unlike removing the last patch, replacing with an empty list adds no substitute: the list
    // stays empty and nothing is selected.
    store->replaceAllDevices({});
    EXPECT_THAT(store->devices(), IsEmpty());
    EXPECT_EQ(store->selectedID(), std::nullopt);
    EXPECT_EQ(store->selected(), nullptr);
}

TEST_F(DevicesStoreTests, QuittingSavesTheRunningPatchesThenStopsThemAndTheyResumeAtTheNextStart) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    PatchConfig live{.name = "Live", .sources = {device("mic")}, .sinks = {device("spk")}, .running = true};
    writeDevicesFile({live, named("Idle")});

    // The file is written once, before the loop. The second round therefore loads what the first
    // quit saved, and its patch runs again only if that save kept the running flag.
    for (const bool foreignPlugIn : {false, true}) {
        SCOPED_TRACE(foreignPlugIn ? "after a foreign plug-in ran in process" : "plain");
        const auto store = makeDevices();
        store->requestMicAndRefreshAll();
        VirtualTime::advance(800ms);
        ASSERT_EQ(store->runningCount(), 1);
        EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
        store->devices().back()->setName("Idle");  // a save is pending
        if (foreignPlugIn) PluginCrashGuard::setThirdPartyLoadedInProcess();
        log.clear();

        lifecycle.willTerminate();
        EXPECT_EQ(store->runningCount(), 0);
        EXPECT_EQ(hardware.counters().aggregatesDestroyed, hardware.counters().aggregatesCreated);
        // The counter is never reset between the rounds, so one shutdown per quit gives 1 and then
        // 2.
        EXPECT_EQ(hardwareDSP.shutdowns, foreignPlugIn ? 2 : 1);
        const auto saved = storedPatches();
        ASSERT_THAT(names(saved), ElementsAre("Live", "Idle"));
        // The flag is true although no patch runs any more: the state was saved before the patches
        // were stopped. Saving after the stop would store false, and nothing would resume.
        EXPECT_TRUE(saved[0].running);
        EXPECT_FALSE(saved[1].running);
        const auto exitLine =
            "Beenden: Fremdplugins in-process geladen — harter Prozess-Exit nach dem Sichern";
        if (foreignPlugIn) {
            EXPECT_THAT(lifecycle.exits, ElementsAre(0));
            EXPECT_THAT(log.messages(Category::engine), Contains(exitLine));
        } else {
            EXPECT_THAT(lifecycle.exits, IsEmpty());
            EXPECT_THAT(log.messages(Category::engine), ::testing::Not(Contains(exitLine)));
        }
        // Stopping ran the patches' mutation hooks; no later save may undo the running flags.
        VirtualTime::advance(1s);
        EXPECT_TRUE(storedPatches()[0].running);
    }
}

TEST_F(DevicesStoreTests, SafeModeIsTakenFromTheOptionKeyOrTheArgument) {
    const struct {
        LaunchOptions launch;
        bool safe;
    } cases[] = {
        {{}, false},
        {{.arguments = {"ferrowave", "--verbose"}}, false},
        {{.optionKeyHeld = true}, true},
        {{.arguments = {"ferrowave", "--safe-mode"}}, true},
    };
    for (const auto& c : cases) {
        // Safe mode is held outside the store, so a row that turned it on would carry over into
        // the next one without this reset.
        PluginCrashGuard::setSafeModeThisLaunch(false);
        log.clear();
        const auto store = makeDevices(c.launch);
        EXPECT_EQ(PluginCrashGuard::safeModeThisLaunch(), c.safe);
        const auto lines = log.messages(Category::engine);
        EXPECT_EQ(std::ranges::count(
                      lines, "Abgesicherter Modus: Fremd-Plugins werden in diesem Start nicht geladen"),
                  c.safe ? 1 : 0);
    }
}

TEST_F(DevicesStoreTests, PlugInsThatCrashedTheLastLaunchAreNamedWithTheirVerdict) {
    // The marker names b before a, while the log reports a first. b is already on the list of
    // plug-ins forced out of process and crashed again, so it is skipped; a is not on it yet and
    // is moved out of process from now on.
    FileIO::writeAtomically(PluginCrashGuard::markerURL(), std::string_view("b\na\n"));
    UserDefaults::standard().set(AudioUnitDescriptor::forcedOutOfProcessDefaultsKey,
                                 PlistValue(PlistArray{"b"}));
    const auto store = makeDevices();
    EXPECT_THAT(
        log.lines(Category::engine),
        ElementsAre(
            "info Absturzschutz: Plugin a beim letzten Start geladen, kurz darauf Absturz → ab jetzt "
            "out-of-process",
            "info Absturzschutz: Plugin b beim letzten Start geladen, kurz darauf Absturz → übersprungen"));
}

TEST_F(DevicesStoreTests, AUnitToReloadOutOfProcessIsReloadedByThePatchThatHoldsIt) {
    writeDevicesFile({named("A"), named("B"), named("C")});
    const auto store = makeDevices();
    const FilterSlot slot = gainSlot(1.0f);
    test::internals(*store->devices()[1]).setChains({FilterChain{.name = "Kette", .slots = {slot}}});
    // The same unit is put into two patches to show that the reload ends at the first holder in
    // list order: B loses the unit at once, while C keeps it.
    test::internals(*store->devices()[2]).setChains({FilterChain{.name = "Kette", .slots = {slot}}});
    log.clear();

    // A null unit belongs to no patch and must do nothing, which is why the two calls leave a
    // single log line.
    lifecycle.needsOutOfProcessReload(nullptr);
    lifecycle.needsOutOfProcessReload(slot.unit.get());
    EXPECT_THAT(log.messages(Category::engine),
                ElementsAre("Filter neu laden: Gain (Rückfall out-of-process)"));
    EXPECT_THAT(editors.closed, ElementsAre(slot.unit));
    EXPECT_EQ(store->devices()[1]->effectUnit(slot.id), nullptr);
    EXPECT_EQ(store->devices()[2]->effectUnit(slot.id), slot.unit);
}

TEST_F(DevicesStoreTests, ObserversHearOfEveryChangeOfTheListTheSelectionAndThePatches) {
    const auto store = loadABC();
    int changes = 0;
    const auto watched = store->changed.connect([&] { ++changes; });
    // The rows act on one store in turn, so each index refers to the list the rows before it left
    // behind.
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a patch renamed", [&] { store->devices()[1]->setName("B2"); }},
        {"a patch's warning", [&] { test::internals(*store->devices()[2]).setWarning("Achtung"); }},
        {"the selection", [&] { store->setSelectedID(store->devices()[2]->id()); }},
        {"a patch added", [&] { store->addDevice(); }},
        {"a patch removed", [&] { store->remove(store->devices()[0]->id()); }},
    };
    for (const auto& c : cases) {
        changes = 0;
        c.make();
        EXPECT_GT(changes, 0) << c.what;
    }
}

// A list view follows inserts, removals and moves by index, and each patch's own changes by its id.
TEST_F(DevicesStoreTests, ListViewsLearnWhereAPatchCameWentOrMovedAndWhichOneChanged) {
    const auto store = loadABC();
    std::vector<std::string> told;
    std::vector<Subscription> watching;
    watching.push_back(store->patchInserted.connect([&](std::size_t at) { told.push_back("+" + std::to_string(at)); }));
    watching.push_back(store->patchRemoved.connect([&](std::size_t at) { told.push_back("-" + std::to_string(at)); }));
    watching.push_back(store->patchMoved.connect(
        [&](std::size_t from, std::size_t to) { told.push_back(std::to_string(from) + ">" + std::to_string(to)); }));
    watching.push_back(store->patchChanged.connect([&](const UUID& id, const PatchChange& change) {
        // The patch is looked up by id inside the handler, so it must still be in the store when
        // its change is announced.
        told.push_back(store->device(id)->name() + ": " + test::describe(change));
    }));
    const auto id = [&](std::size_t at) { return store->devices()[at]->id(); };

    store->devices()[1]->setName("B2");
    store->duplicate(id(0));  // A, A Kopie, B2, C
    store->moveDevice(id(0), id(3));  // A Kopie, B2, C, A
    store->moveDevice(id(2), id(0));  // C, A Kopie, B2, A
    store->remove(id(1));  // C, B2, A
    store->addDevice();
    // A move reports the index before it and the index where the patch ends up: "0>3" takes A from
    // the front to the last of four places. The copy was inserted right behind its original, hence
    // "+1".
    EXPECT_THAT(told, ElementsAre("B2: name", "+1", "0>3", "2>0", "-1", "+3"));

    told.clear();
    store->replaceAllDevices({named("X")});
    // The four old patches are removed from the back, so each index is valid in the list as a view
    // knows it at that moment. The new patch is inserted only when the list is empty.
    EXPECT_THAT(told, ElementsAre("-3", "-2", "-1", "-0", "+0"));
}

TEST_F(DevicesStoreTests, DisabledSavingWritesNeitherTheFilesNorTheDriverList) {
    const auto store = loadABC();
    VirtualTime::advance(100ms);
    const auto file = devicesFileText();
    const auto driver = driverNames();
    // The new scenario is written before the snapshot is taken, so any later difference in that
    // file comes from a save that should have been stopped.
    store->scenarios().recordNew("Szene", "mic.fill", {}, {});
    VirtualTime::runPending();
    const auto scenarios = FileIO::readText(store->scenarios().storeURL());

    store->devices().front()->setName("Neu");
    // The rename has a save waiting at this point and the added patch asks for another afterwards;
    // neither may be written, nor may the quit below save on its own.
    store->disableSaving();
    store->addDevice();
    VirtualTime::advance(1s);
    lifecycle.willTerminate();
    // What the save queue still does at the end (SaveQueue::finishPending) writes nothing either.
    VirtualTime::runPending();
    EXPECT_EQ(devicesFileText(), file);
    EXPECT_EQ(FileIO::readText(store->scenarios().storeURL()), scenarios);
    EXPECT_EQ(driverNames(), driver);
}

TEST_F(DevicesStoreTests, SavesReachTheFileAndTheDriverInTheOrderTheyWereAsked) {
    // Seeded sequences of edits, moves, publications of the driver's list and waits, each ending in a quit
    // or in a stop while the main queue is held (only the save queue runs then). Saves asked earlier are
    // still queued when a later one is made at once: whatever finishes last, the newest is what stays.
    std::mt19937 random(test::randomSeed(114));
    const int sequences = test::randomRuns(40);
    for (int sequence = 0; sequence < sequences; ++sequence) {
        SCOPED_TRACE("sequence " + std::to_string(sequence));
        const auto store = loadABC();
        VirtualTime::advance(1s);
        const int steps = std::uniform_int_distribution<int>(1, 12)(random);
        for (int step = 0; step < steps; ++step) {
            auto& patches = store->devices();
            const auto any = [&] { return random() % patches.size(); };
            switch (random() % 4) {
                case 0: {
                    GraphStore& patch = *patches[any()];
                    // The name keeps its first letter and takes the step number, for example A,
                    // then A3, then A7. A stale write is thus visible as an older number.
                    patch.setName(patch.name().substr(0, 1) + std::to_string(step));
                    break;
                }
                // The two patches are drawn independently and may be the same one, in which case
                // nothing moves and no save is asked for.
                case 1: store->moveDevice(patches[any()]->id(), patches[any()]->id()); break;
                case 2: store->syncDriverDevices(); break;  // queued on the save queue, not yet run
                // Waits of 0 to 699 ms lie on both sides of the half-second delay, so some saves
                // finish between the steps and others are still waiting when the next one is asked
                // for.
                default: VirtualTime::advance(std::chrono::milliseconds(random() % 700)); break;
            }
        }
        // Taken before the store is told to quit or flushed, so this is the state that must win
        // over every save queued earlier.
        const auto last = names(*store);
        if (random() % 2 == 0) {
            lifecycle.willTerminate();
            VirtualTime::advance(3s);
            EXPECT_THAT(driverNames(), ElementsAreArray(last));
        } else {
            // The main queue is held from here: the end of the program writes what the save queue holds.
            SaveQueue::finishPending();
            VirtualTime::runPending();
        }
        EXPECT_THAT(names(storedPatches()), ElementsAreArray(last));
    }
}

}  // namespace
}  // namespace fw
