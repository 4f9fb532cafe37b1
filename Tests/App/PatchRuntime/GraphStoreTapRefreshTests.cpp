// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/Support/GraphStoreFixture.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Category = FWLog::Category;

constexpr const char* kPlayer = "org.example.player";

// A patch "P" from a silent microphone and the program kPlayer to speaker A; programs play to
// speaker B unless a tap takes them off it.
class GraphStoreTapRefresh : public test::GraphStoreTest {
protected:
    GraphStoreTapRefresh() {
        // No input signal is set for this device, so whatever is measured on speaker A comes from
        // the program alone.
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spkA"));
        addDevice(outputDevice("spkB"));
        hardware.setDefaultOutputDevice("spkB");
    }

    // Returns the patch without starting it, so a test decides which processes already exist when
    // the taps are first made.
    std::unique_ptr<GraphStore> patch() {
        auto store = makeStore(
            PatchConfig{.name = "P", .sources = {device("mic"), program(kPlayer)}, .sinks = {device("spkA")}});
        showDevices(*store);
        return store;
    }

    /// A process of kPlayer (its own, or a helper of `owner`) playing a sine.
    AudioObjectID startPlayer(std::int32_t pid, std::int32_t owner = 0) {
        SimulatedProcessSpec process;
        process.pid = pid;
        // An owner of 0 means the program's own process. startPlayer(101, 100) makes a helper with
        // a bundle id of its own, tied to kPlayer by the application bundle id and the responsible
        // pid 100.
        process.bundleID = owner ? std::string(kPlayer) + ".helper" : kPlayer;
        process.applicationBundleID = kPlayer;
        process.responsiblePID = owner;
        process.signal = SimulatedSignal::sine(500, 0.5f);
        process.playing = true;
        return hardware.startProcess(process);
    }

    /// The device store's report of a program change.
    static void programsChanged(GraphStore& store, Duration settle = 1100ms) {
        // The store waits a second after the last report before it reacts, so the default of 1100
        // ms lies just past that. Tests that look at the time before the reaction pass a shorter
        // wait.
        store.processLandscapeChanged();
        VirtualTime::advance(settle);
    }

    // These lines start with their level, such as "debug" or "warn", unlike the bare texts that
    // messages() returns.
    std::vector<std::string> tapLines() const { return log.lines(Category::taps); }
};

// The helper's new process object leads to a replacement tap inside the running engine. Sound on
// the two speakers tells which side of the swap the helper is on.
TEST_F(GraphStoreTapRefresh, ANewProcessOfATappedProgramIsSwappedInLiveWithoutARebuild) {
    const AudioObjectID main = startPlayer(100);
    auto store = patch();
    start(*store);
    ASSERT_TRUE(store->isRunning());
    // Compared by address after the swap; a rebuild would have put another engine in its place.
    const PatchEngine* engine = store->engine();
    EXPECT_GT(level("spkA", 0), 0.1f);

    const AudioObjectID helper = startPlayer(101, 100);
    VirtualTime::advance(100ms);
    EXPECT_GT(level("spkB", 0), 0.1f);  // not tapped yet: heard on its own output
    // Cleared after the start, so the checks below see only what the program change caused.
    log.clear();
    programsChanged(*store);

    EXPECT_EQ(store->engine(), engine);
    EXPECT_THAT(rebuildReasons(), IsEmpty());
    EXPECT_THAT(log.messages(Category::graph), ElementsAre(StartsWith("tap-swap[P] org.example.player in ")));
    EXPECT_THAT(log.messages(Category::graph)[0], testing::EndsWith(" ms — kein Neuaufbau"));
    // The replacement covers both processes and not just the new one, or the main process would
    // drop out of the patch.
    EXPECT_EQ(test::internals(*store).activeTapObjectIDs(), (std::set<AudioObjectID>{main, helper}));
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spkB", 0), 1e-4f);  // the new tap took it off its own output
    EXPECT_GT(level("spkA", 0), 0.1f);

    // Closing that process again brings nothing new: nothing is scheduled, the tap stays.
    hardware.quitProcess(101);
    log.clear();
    programsChanged(*store);
    EXPECT_THAT(log.messages(Category::graph), IsEmpty());
    // The object of the process that quit stays in the set, since no new tap was made.
    EXPECT_EQ(test::internals(*store).activeTapObjectIDs(), (std::set<AudioObjectID>{main, helper}));
}

// The patch starts while the program is not running at all, so its tap exists before there is a
// process object to put in it.
TEST_F(GraphStoreTapRefresh, AProgramLaunchedAfterTheStartIsHeardFromItsFirstSoundWithoutARebuild) {
    auto store = patch();
    start(*store);
    ASSERT_TRUE(store->isRunning());
    const PatchEngine* engine = store->engine();
    // Its tap and slot wait for it.
    EXPECT_THAT(store->activeTapBundleIDs(), ElementsAre(kPlayer));

    const AudioObjectID player = startPlayer(100);
    VirtualTime::advance(200ms);
    // Measured before the store hears of the new process: the waiting tap picks it up by its
    // program, without any reaction from the store.
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-2f);
    EXPECT_LT(level("spkB", 0), 1e-4f);

    log.clear();
    // 500 ms is short of the one-second delay, so the log holds only the first look at the change:
    // one new object, none of them tapped yet.
    programsChanged(*store, 500ms);
    EXPECT_THAT(tapLines(), ElementsAre("debug Prozess-Landschaft: apps geändert=false · neue Objekte=1 · "
                                        "getappte Objekte=0"));
    // Together with the 500 ms above this makes 1400 ms, well past the delay, so the reaction has
    // run by now.
    VirtualTime::advance(900ms);
    EXPECT_THAT(rebuildReasons(), IsEmpty());
    EXPECT_EQ(store->engine(), engine);
    EXPECT_EQ(test::internals(*store).activeTapObjectIDs(), std::set<AudioObjectID>{player});
    VirtualTime::advance(300ms);
    // The level is checked again after the reaction, because exchanging the waiting tap for one
    // over the new object must not interrupt the sound.
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-2f);
    EXPECT_LT(level("spkB", 0), 1e-4f);
}

TEST_F(GraphStoreTapRefresh, AProgramThatQuitsKeepsItsSlotAndComesBackByASwap) {
    startPlayer(100);
    auto store = patch();
    start(*store);
    const PatchEngine* engine = store->engine();

    hardware.quitProcess(100);
    log.clear();
    programsChanged(*store);
    // The tapped count is still 1: the tap keeps the object of the process that quit, and the slot
    // stays reserved for the program.
    EXPECT_THAT(tapLines(),
                ElementsAre("info App(s) beendet — org.example.player: Slot bleibt reserviert, kein Neuaufbau",
                            "debug Prozess-Landschaft: apps geändert=false · neue Objekte=0 · getappte Objekte=1"));
    EXPECT_THAT(store->activeTapBundleIDs(), ElementsAre(kPlayer));
    EXPECT_EQ(store->engine(), engine);

    // It starts again with a new process object: the kept tap takes it at once, by its program, and a
    // tap over the new object replaces it without a rebuild.
    const AudioObjectID again = startPlayer(102);
    VirtualTime::advance(100ms);
    EXPECT_GT(level("spkA", 0), 0.1f);
    EXPECT_LT(level("spkB", 0), 1e-4f);
    log.clear();
    programsChanged(*store);
    EXPECT_THAT(rebuildReasons(), IsEmpty());
    EXPECT_THAT(log.messages(Category::graph), ElementsAre(StartsWith("tap-swap[P] org.example.player")));
    // Checks membership only, so the test does not settle whether the old object is still in the
    // set.
    EXPECT_TRUE(test::internals(*store).activeTapObjectIDs().contains(again));
    VirtualTime::advance(200ms);
    EXPECT_GT(level("spkA", 0), 0.1f);
}

// Each report restarts the wait. The first comes at 0 ms and the second at 300 ms, so the reaction
// is due at 1300 ms.
TEST_F(GraphStoreTapRefresh, ABurstOfChangesEndsInOneReactionASecondAfterTheLast) {
    startPlayer(100);
    auto store = patch();
    start(*store);

    startPlayer(101, 100);
    store->processLandscapeChanged();
    VirtualTime::advance(300ms);
    startPlayer(102, 100);
    log.clear();
    store->processLandscapeChanged();
    VirtualTime::advance(900ms);
    // At 1200 ms nothing may have happened yet; a timer still running from the first report would
    // have fired at 1000 ms.
    EXPECT_THAT(log.messages(Category::graph), IsEmpty());
    VirtualTime::advance(200ms);
    // At 1400 ms there is one swap for both new processes, and its tap holds three objects: pids
    // 100, 101 and 102.
    EXPECT_THAT(log.messages(Category::graph), ElementsAre(StartsWith("tap-swap[P] org.example.player in ")));
    EXPECT_EQ(test::internals(*store).activeTapObjectIDs().size(), 3u);
}

// The patch is not started here, so a program change refreshes the lists of processes and running
// programs but touches no tap and starts no rebuild.
TEST_F(GraphStoreTapRefresh, AStoppedPatchOnlyUpdatesItsProgramLists) {
    auto store = patch();
    startPlayer(100);
    log.clear();
    programsChanged(*store);
    EXPECT_THAT(store->hardware().availableProcesses(), ElementsAre(testing::Field(&AudioProcessInfo::bundleID, kPlayer)));
    EXPECT_TRUE(store->hardware().runningAppBundleIDs().contains(kPlayer));
    EXPECT_THAT(tapLines(), IsEmpty());
    EXPECT_THAT(rebuildReasons(), IsEmpty());
}

TEST_F(GraphStoreTapRefresh, WhenNoReplacementTapCanBeMadeThePatchRebuilds) {
    startPlayer(100);
    auto store = patch();
    start(*store);
    startPlayer(101, 100);
    // Set after the start and right before the change, so the failure hits the replacement tap and
    // not the one the patch starts with.
    hardware.failNextProcessTapCreation(HALStatus::unspecified);
    log.clear();
    programsChanged(*store);
    EXPECT_THAT(tapLines(), testing::Contains(
                                "warn org.example.player: Ersatz-Tap nicht erzeugbar (" +
                                ProcessTapError::creationFailed(HALStatus::unspecified).description() +
                                ") — Rückfall auf Neuaufbau"));
    // The reason names the failed tap as the cause of the fallback, which sets this rebuild apart
    // from others in the log.
    EXPECT_THAT(rebuildReasons(), ElementsAre("Tap-Nachführung (Fallback: Tap)"));
    EXPECT_TRUE(store->isRunning());
    // The rebuild makes its tap successfully and covers both pids, 100 and 101, so the helper is
    // not lost by the detour.
    EXPECT_EQ(test::internals(*store).activeTapObjectIDs().size(), 2u);
}

}  // namespace
}  // namespace fw
