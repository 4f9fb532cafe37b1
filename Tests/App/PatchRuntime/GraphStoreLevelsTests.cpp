// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>


#include "App/Meters/MeterDemand.hpp"
#include "App/PatchRuntime/PatchRun.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "Foundation/Clock.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Category = FWLog::Category;

// Runs patches on simulated hardware and virtual time and checks their periodic work: how often
// meters are published and what they show, how volume and mute changes made at a device are picked
// up, and how watchdogs react to a frozen output or a silent capture device. The fixture registers
// its devices first, then patch() builds a store around them with a badge source that counts
// publications. A test then changes or stalls a device, advances the clock by a chosen span and
// reads the levels, the log or the warning.
constexpr const char* kFrozen =
    "Audio-Ausgabe eingefroren — automatischer Neustart half nicht. Patch stoppen und neu starten oder "
    "Ausgabegeräte prüfen.";

// Counts the meter publications: each one asks for the ducking badges once.
class CountingBadges final : public DuckBadgeSource {
public:
    // Returns no badges, so the count is the only effect a publication has here.
    std::map<std::string, DuckBadge> badges(const UUID&) const override {
        ++asked;
        return {};
    }
    // Mutable because badges() is const and still has to count.
    mutable int asked = 0;
};

// A microphone playing a sine into a patch "P" with one speaker.
class GraphStoreLevels : public test::GraphStoreTest {
protected:
    GraphStoreLevels() {
        auto mic = inputDevice("mic");
        mic.inputVolume = SimulatedDeviceSpec::masterVolume(0.8f);
        // A control at 0 is unmuted; a later test writes 1 to it to mute the microphone at the
        // device.
        mic.inputMute = SimulatedControl{0.0f};
        micID = addDevice(mic);
        auto spk = outputDevice("spk");
        spk.outputVolume = SimulatedDeviceSpec::masterVolume(0.5f);
        spkID = addDevice(spk);
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    std::unique_ptr<GraphStore> patch(std::vector<PatchEndpoint> sources = {device("mic")}) {
        const GraphStoreServices s = services();
        // Takes over the fixture's services one by one and puts the counting badges in the last
        // place. They are a member of the fixture and so outlive a store held by a test.
        auto store = std::make_unique<GraphStore>(
            PatchConfig{.name = "P", .sources = std::move(sources), .sinks = {device("spk")}},
            GraphStoreServices{s.driver, s.sounds, s.airPlay, s.editors, s.monitors, badges});
        store->refresh();
        return store;
    }

    /// Meter publications within `span`.
    int publicationsIn(Duration span) {
        // The counter is not reset, so only the difference tells. Each call also moves the clock
        // on by the span, which makes consecutive calls measure consecutive stretches of time.
        const int before = badges.asked;
        VirtualTime::advance(span);
        return badges.asked - before;
    }

    std::vector<std::string> watchdogLines() const { return log.lines(Category::watchdog); }

    CountingBadges badges;
    AudioObjectID micID = 0;
    AudioObjectID spkID = 0;
};

TEST_F(GraphStoreLevels, MetersRunFastWhileAViewOrARecentClientWatchesElseTwiceASecond) {
    auto store = patch();
    start(*store);
    ASSERT_TRUE(store->isRunning());
    auto& demand = MeterDemand::shared();

    EXPECT_EQ(publicationsIn(1s), 2);
    auto view = demand.watch();
    auto other = demand.watch();
    // Two watchers give the same ten a second as one; the rate depends on whether anybody watches,
    // not on how many do.
    EXPECT_EQ(publicationsIn(1s), 10);
    view.reset();
    EXPECT_EQ(publicationsIn(1s), 10) << "one view still shows meters";
    other.reset();

    // A client that read the state 2.4 s ago watches for another 0.6 s; one 3.0 s ago no longer does.
    demand.setLastClientAccess(Clock::now() - 2400ms);
    // Ten a second for half a second. The access is then 2.9 s old, still inside the 3 s, and it
    // was set without time passing after the last view went, so the timer had no tick at which to
    // slow down.
    EXPECT_EQ(publicationsIn(500ms), 5);
    demand.setLastClientAccess(Clock::now() - 3000ms);
    // Nobody watches: the timer slows down at its next tick and then publishes twice a second.
    VirtualTime::advance(1s);
    EXPECT_EQ(publicationsIn(2s), 4);
}

// With nobody watching, the level timer wakes the main thread twice a second rather than twenty times; a
// view that starts watching has it at full rate at once.
TEST_F(GraphStoreLevels, TheLevelTimerSleepsWhileNobodyWatchesAndWakesWithTheFirstView) {
    // Used without a store, so the ticks themselves are counted rather than the publications.
    PatchRun run;
    int fires = 0;
    run.startLevelTimer([&] {
        ++fires;
        // Each tick ends by reporting whether a view is watching, and the timer takes its pace
        // from that: two ticks a second without a view, twenty with one.
        run.endLevelTick(MeterDemand::shared().isUIWatching());
    });
    const auto firesIn = [&](Duration span) {
        const int before = fires;
        VirtualTime::advance(span);
        return fires - before;
    };
    // The result is dropped: this second gives the timer time to settle at the slow rate before it
    // is measured.
    firesIn(1s);
    EXPECT_EQ(firesIn(1s), 2);
    auto view = MeterDemand::shared().watch();
    // 50 ms is one tick at twenty a second. At the slow rate the next one could be up to 500 ms
    // away, so the new view itself has to speed the timer up.
    EXPECT_EQ(firesIn(50ms), 1) << "the first view waited for a slow tick";
    EXPECT_EQ(firesIn(1s), 20);
    view.reset();
    // The slower rate is taken up at a tick, so the first second after the view has gone is left
    // out of the measurement.
    firesIn(1s);
    EXPECT_EQ(firesIn(1s), 2);
    run.stopLevelTimer();
    view = MeterDemand::shared().watch();
    EXPECT_EQ(firesIn(1s), 0) << "a stopped timer was started by a view";
}

TEST_F(GraphStoreLevels, MetersShowTheSourceTheOutputAfterThePatchGainAndEachSink) {
    auto store = patch();
    start(*store);
    store->setOutputGain(0.5f);
    VirtualTime::advance(1s);

    const LevelModel& levels = store->levels();
    ASSERT_TRUE(levels.sourceLevels().contains("mic"));
    // The sine's amplitude is 0.5, so halved by the patch gain it could reach 0.25 at most; a
    // reading above 0.3 shows the source is metered before that gain.
    EXPECT_GT(levels.sourceLevels().at("mic")[0], 0.3f);
    // Asserted because the lines below index these levels, which would be undefined on an empty
    // list.
    ASSERT_EQ(levels.outputPreLevels().size(), 2u);
    ASSERT_EQ(levels.outputLevels().size(), 2u);
    EXPECT_NEAR(levels.outputLevels()[0], levels.outputPreLevels()[0] * 0.5f, 0.05f);
    // Rules out silence, with which the comparison above would hold as 0 = 0 * 0.5.
    EXPECT_GT(levels.outputLevels()[0], 0.1f);
    EXPECT_EQ(levels.outputLevel(), *std::max_element(levels.outputLevels().begin(), levels.outputLevels().end()));
    ASSERT_TRUE(levels.sinkLevels().contains("spk"));
    EXPECT_EQ(levels.sinkLevels().at("spk").size(), 2u);
}

TEST_F(GraphStoreLevels, HardwareChangesOnTheDevicesArePickedUpEveryTwentyPublications) {
    auto store = patch();
    start(*store);
    // Without a view the meters publish twice a second, and the same twenty publications would
    // take 10 s, longer than the spans below.
    const auto view = MeterDemand::shared().watch();  // 20 publications = 2 s
    ASSERT_FLOAT_EQ(test::outputVolumes(*store).at("spk"), 0.5f);

    hardware.changeProperty(spkID, {HALSelector::volumeScalar, HALScope::output, 0}, 0.503f);
    VirtualTime::advance(2100ms);
    EXPECT_FLOAT_EQ(test::outputVolumes(*store).at("spk"), 0.5f);  // too small a move to redraw
    // 0.505 lies 0.005 from the 0.5 the store still holds and is taken over, whereas 0.503, only
    // 0.003 away, was not.
    hardware.changeProperty(spkID, {HALSelector::volumeScalar, HALScope::output, 0}, 0.505f);
    hardware.changeProperty(micID, {HALSelector::volumeScalar, HALScope::input, 0}, 0.3f);
    hardware.changeProperty(micID, {HALSelector::mute, HALScope::input, 0}, std::uint32_t{1});
    VirtualTime::advance(2100ms);
    EXPECT_FLOAT_EQ(test::outputVolumes(*store).at("spk"), 0.505f);
    EXPECT_FLOAT_EQ(test::inputHWVolumes(*store).at("mic"), 0.3f);
    EXPECT_TRUE(test::inputHWMuted(*store).at("mic"));
    // The mute set at the device reaches the engine as a gain of 0 on both channels of the source.
    EXPECT_THAT(store->engine()->sourceGains(), ElementsAre(0.0f, 0.0f));
    // Gives the output time to fall silent after the gains have gone to 0.
    VirtualTime::advance(300ms);
    EXPECT_LT(level("spk", 0), 1e-4f);
}

TEST_F(GraphStoreLevels, AFrozenOutputIsRebuiltThreeTimesThenGivenUpWithAWarning) {
    auto store = patch();
    start(*store);
    ASSERT_TRUE(store->isRunning());
    VirtualTime::advance(3s);  // the render is seen running: the watchdog is armed
    log.clear();

    // One freeze more than the three rebuilds allowed: the first three each cause one, the fourth
    // makes the watchdog give up.
    for (int freeze = 1; freeze <= 4; ++freeze) {
        hardware.setDeviceStalled("spk", true);
        VirtualTime::advance(4500ms);
        hardware.setDeviceStalled("spk", false);
        // Re-arming does not clear the count of rebuilds, or the fourth freeze would be answered
        // with another one.
        VirtualTime::advance(2500ms);  // a short healthy spell re-arms it
    }
    EXPECT_THAT(rebuildReasons(), ElementsAre("Stall-Watchdog: Ausgabe-Render eingefroren",
                                              "Stall-Watchdog: Ausgabe-Render eingefroren",
                                              "Stall-Watchdog: Ausgabe-Render eingefroren"));
    const auto lines = watchdogLines();
    // Four stalls are reported against three rebuilds, since the last is noticed too but no longer
    // acted on. Only the start of each line is compared because its end varies.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.starts_with("warn stall[P] Output-Render eingefroren (Writer läuft, "
                                                     "Reader steht ≥3 s) — ");
                            }),
              4);
    EXPECT_THAT(lines, Contains("warn stall[P] Rebuild 3/3"));
    EXPECT_THAT(lines, Contains("error stall[P] 3 Auto-Rebuilds erfolglos — gebe auf, warte auf manuellen Neustart"));
    EXPECT_EQ(store->warning(), kFrozen);
    // Giving up ends the automatic rebuilds, not the patch.
    EXPECT_TRUE(store->isRunning());
    EXPECT_GT(level("spk", 0), 0.1f);  // the device came back: so did the sound
}

TEST_F(GraphStoreLevels, ARenderAndCaptureThatBothStandOrNeverRanCauseNoStrike) {
    hardware.setDeviceStalled("spk", true);
    auto store = patch();
    start(*store);
    VirtualTime::advance(6s);  // never seen running since the start
    hardware.setDeviceStalled("spk", false);
    // The same 3 s of running output that arm the watchdog in the test above.
    VirtualTime::advance(3s);
    // Capture and render stop together: no stall of the render.
    hardware.setDeviceStalled("mic", true);
    // A strike needs a writer that runs while the reader stands; with the microphone stalled as
    // well, the writer stands too.
    hardware.setDeviceStalled("spk", true);
    log.clear();
    VirtualTime::advance(6s);
    EXPECT_THAT(rebuildReasons(), IsEmpty());
    EXPECT_THAT(watchdogLines(), IsEmpty());
}

TEST_F(GraphStoreLevels, ACaptureDeviceThatNeverDeliversIsExcludedAndThePatchRebuiltWithoutIt) {
    addDevice(inputDevice("dead"));
    hardware.setDeviceStalled("dead", true);
    auto store = patch({device("mic"), device("dead")});
    start(*store);
    ASSERT_TRUE(store->isRunning());
    // Too early for the watchdog: so far the log holds just the two reasons of an ordinary start.
    VirtualTime::advance(1500ms);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Start", "pendingStart eingelöst — Units bereit"));

    // By 3.5 s after the start the device has been judged. The single line expected names dead
    // alone, so the working microphone is not blamed for the standstill.
    VirtualTime::advance(2000ms);
    EXPECT_THAT(watchdogLines(), ElementsAre("warn watchdog[P] dead blockiert das Aggregate (isRunningSomewhere=0) — "
                                             "Rebuild ohne"));
    EXPECT_THAT(rebuildReasons().back(), "Watchdog-Ausschluss: dead");
    EXPECT_EQ(store->excludedSourceUIDs(), std::set<std::string>{"dead"});
    EXPECT_THAT(store->warning(), testing::Optional(StartsWith("dead: liefert kein Signal und blockiert den Patch")));
    VirtualTime::advance(500ms);
    // With dead left out, the microphone is heard at its full level again.
    EXPECT_NEAR(level("spk", 0), kSineRMS, 0.05f);

    // It stays out until the patch is stopped and started anew.
    hardware.setDeviceStalled("dead", false);
    // Delivering again is not enough to be taken back; the set is emptied by stop().
    VirtualTime::advance(5s);
    EXPECT_EQ(store->excludedSourceUIDs(), std::set<std::string>{"dead"});
    store->stop();
    EXPECT_THAT(store->excludedSourceUIDs(), IsEmpty());
}

TEST_F(GraphStoreLevels, ACaptureThatStartsLateExcludesNothing) {
    hardware.setDeviceStalled("mic", true);
    auto store = patch();
    start(*store);
    VirtualTime::advance(1500ms);  // nothing captured 1.5 s after the start
    // Released at 1.5 s, a point at which the test above has not excluded its device yet.
    hardware.setDeviceStalled("mic", false);
    log.clear();
    // Runs on to 4.5 s after the start, past the 3.5 s by which a device that stays silent is
    // excluded.
    VirtualTime::advance(3s);
    EXPECT_THAT(watchdogLines(), IsEmpty());
    EXPECT_THAT(rebuildReasons(), IsEmpty());
    EXPECT_THAT(store->excludedSourceUIDs(), IsEmpty());
}

}  // namespace
}  // namespace fw
