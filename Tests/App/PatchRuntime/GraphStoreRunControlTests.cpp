// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/PatchModel/ScenarioHardware.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "Support/HardwareDSP/FakeMV7Transport.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "AudioUnits/SimulatedPlugIn.hpp"
#include "CoreAudio/HAL.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Category = FWLog::Category;
using Permission = SimulatedHardware::Permission;

// Drives a GraphStore against simulated hardware in virtual time and checks what starting,
// stopping, toggling and reloading leave behind. A typical test builds a patch, starts it,
// disturbs it, advances VirtualTime so that queued work can run, then compares sound levels, log
// lines, hardware counters and the store's own state. Two tests look at the hardware levels a
// patch records for a scenario, one from values set by hand, one read from simulated devices.
// Logged text is compared word for word, so rewording a message in the store breaks tests here.
constexpr const char* kPlayer = "org.example.player";

// A microphone playing a sine, speakers spkA and spkB (the system's default output, where programs
// play when no patch takes them), and a patch "P" from the microphone to spkA.
class GraphStoreRunControl : public test::GraphStoreTest {
protected:
    // The default output differs from the patch's sink, so the two speakers tell who carries the
    // audio: a program playing directly shows up at spkB, and whatever the patch carries shows up
    // at spkA.
    GraphStoreRunControl() {
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spkA"));
        addDevice(outputDevice("spkB"));
        hardware.setDefaultOutputDevice("spkB");
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    // Returns a stopped store with spkA as its one listed sink; the caller starts it. The mutation
    // callback captures the fixture, so the store must not outlive the test. It is installed after
    // showDevices(), so changes reported during setup are not counted.
    std::unique_ptr<GraphStore> patch(std::vector<PatchEndpoint> sources = {device("mic")}) {
        auto store =
            makeStore(PatchConfig{.name = "P", .sources = std::move(sources), .sinks = {device("spkA")}});
        showDevices(*store);
        store->setOnMutation([this] { ++mutations; });
        return store;
    }

    /// A program playing a sine on the default output.
    void startPlayer() {
        // The process carries the same bundle ID that program(kPlayer) names as a source, which
        // ties the tap of a patch to this player.
        SimulatedProcessSpec process;
        process.pid = 101;
        process.bundleID = kPlayer;
        process.applicationBundleID = kPlayer;
        process.signal = SimulatedSignal::sine(500, 0.5f);
        process.playing = true;
        hardware.startProcess(process);
    }

    static std::vector<std::string> uids(const std::vector<AudioDevice>& devices) {
        std::vector<std::string> result;
        for (const auto& d : devices) result.push_back(d.uid);
        return result;
    }

    // Runs on from the moment patch() installs the callback, so a test sets it to 0 right before
    // the step it measures.
    int mutations = 0;
};

TEST_F(GraphStoreRunControl, StoppingTwiceStopsOnceSilencesTheOutputsAndClearsTheMeters) {
    auto store = patch();
    start(*store);
    ASSERT_TRUE(store->isRunning());
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
    // The meters are filled by hand with values other than zero. Without that, the empty lists
    // expected after the stop could pass just because nothing was ever measured.
    store->levels().update({{"mic", {0.5f}}}, {0.5f, 0.5f}, 0.5f, {{"spkA", {0.5f, 0.5f}}}, {0.5f, 0.5f});
    store->levels().setDuckBadges({{"mic", DuckBadge{.db = -6, .controlName = "Mikro"}}});
    log.clear();
    mutations = 0;

    // The second stop() must find nothing left to do. One log line and one mutation for two calls
    // prove it, since a repeated teardown would report both again.
    store->stop();
    store->stop();
    EXPECT_FALSE(store->isRunning());
    EXPECT_EQ(store->engine(), nullptr);
    EXPECT_THAT(log.lines(Category::graph), ElementsAre("info stop[P]"));
    EXPECT_EQ(mutations, 1);
    EXPECT_THAT(store->levels().sourceLevels(), IsEmpty());
    EXPECT_THAT(store->levels().sinkLevels(), IsEmpty());
    EXPECT_THAT(store->levels().outputLevels(), IsEmpty());
    EXPECT_EQ(store->levels().outputLevel(), 0);
    EXPECT_THAT(store->levels().duckBadges(), IsEmpty());
    // The output is measured after 200 ms of virtual time, so that the level reflects the time
    // after the stop and not the sine played before it.
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spkA", 0), 1e-6f);
    // Equal counters mean that each aggregate device created for this patch was destroyed again,
    // so a stop leaves none behind in the system.
    EXPECT_EQ(hardware.counters().aggregatesCreated, hardware.counters().aggregatesDestroyed);
}

// A program's tap takes it off its own output. However a patch stops, it lets its taps go, so its
// programs are heard where they play; the next start takes them again.
TEST_F(GraphStoreRunControl, AStoppedPatchLetsItsProgramsPlayOnTheirOwnOutput) {
    startPlayer();
    // With the microphone silent, the player is the only sound left, so the level at spkA or spkB
    // shows which way the program is heard.
    hardware.setInputSignal("mic", SimulatedSignal::silence());
    // Each case pairs a way to stop with an undo that removes whatever would block the next start.
    // stop() and toggleRun() leave no obstacle, so their undo is empty; the other ways end the run
    // through rebuild().
    const struct {
        const char* what;
        std::function<void(GraphStore&)> stop;
        std::function<void(GraphStore&)> undo;
    } cases[] = {
        {"stopped", [](GraphStore& s) { s.stop(); }, [](GraphStore&) {}},
        {"toggled", [](GraphStore& s) { s.toggleRun(); }, [](GraphStore&) {}},
        {"no carrying output",
         [](GraphStore& s) {
             // Switching off the sinks leaves the patch with no output that is both enabled and
             // connected, so the rebuild has nothing to play to and ends the run.
             auto sinks = s.sinks();
             for (auto& sink : sinks) sink.enabled = false;
             test::internals(s).setSinks(sinks);
             s.rebuild("Routen-Mutation");
         },
         [](GraphStore& s) {
             auto sinks = s.sinks();
             for (auto& sink : sinks) sink.enabled = true;
             test::internals(s).setSinks(sinks);
         }},
        {"the driver gone",
         [&](GraphStore& s) {
             driver.state = DriverStatus::State::missing;
             s.rebuild("Routen-Mutation");
         },
         [&](GraphStore&) { driver.state = DriverStatus::State::running; }},
        {"an engine that fails to start",
         [&](GraphStore& s) {
             // The fault hits the next device start and is then used up. That is why this case
             // needs no undo: the later toggleRun() is expected to succeed.
             hardware.failNextDeviceStart(HALStatus::unspecified);
             s.rebuild("Routen-Mutation");
         },
         [](GraphStore&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new store, while the player and the simulated hardware are shared by
        // the whole loop. A case must therefore hand them on as it found them.
        auto store = patch({device("mic"), program(kPlayer)});
        start(*store);
        ASSERT_TRUE(store->isRunning());
        EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-2f);
        EXPECT_LT(level("spkB", 0), 1e-6f);
        // The counters keep growing over the cases, so the checks below compare with this copy:
        // one tap more destroyed after the stop, one tap more created after the restart.
        const auto before = hardware.counters();
        log.clear();

        c.stop(*store);
        VirtualTime::advance(200ms);
        EXPECT_FALSE(store->isRunning());
        // The tap must be gone from three places: the cache, the list of bundle IDs and the list
        // of object IDs. An entry left in one would make the store believe the program is still
        // tapped.
        EXPECT_TRUE(test::internals(*store).tapCache().empty());
        EXPECT_THAT(store->activeTapBundleIDs(), IsEmpty());
        EXPECT_TRUE(test::internals(*store).activeTapObjectIDs().empty());
        EXPECT_EQ(hardware.counters().tapsDestroyed, before.tapsDestroyed + 1);
        EXPECT_THAT(
            log.lines(Category::taps),
            Contains("info Taps freigegeben (Patch gestoppt) — org.example.player: Apps spielen wieder "
                     "direkt"));
        // The two levels have swapped since the start: spkA is silent and the player is back on
        // spkB, the mirror image of the checks before the stop.
        EXPECT_LT(level("spkA", 0), 1e-6f);
        EXPECT_NEAR(level("spkB", 0), kSineRMS, 2e-2f);

        c.undo(*store);
        // On a stopped patch toggleRun() starts it. The undo has to run first, or the missing
        // driver or the switched-off sinks would end this start as well.
        store->toggleRun();
        VirtualTime::advance(400ms);
        ASSERT_TRUE(store->isRunning());
        // One more tap created shows that the restart makes a new tap and does not go on with the
        // one it released.
        EXPECT_EQ(hardware.counters().tapsCreated, before.tapsCreated + 1);
        EXPECT_THAT(store->activeTapBundleIDs(), ElementsAre(kPlayer));
        EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-2f);
        EXPECT_LT(level("spkB", 0), 1e-6f);
        // Lets the tap go before the next case, whose store takes the same player.
        store->stop();
    }
}

TEST_F(GraphStoreRunControl, StartingByHandTriesTheExcludedSourcesAgain) {
    auto store = patch();
    // The microphone is the patch's only source, so excluding it leaves the engine nothing to
    // record from.
    test::internals(*store).setExcludedSourceUIDs({"mic"});
    store->rebuild("Start");
    VirtualTime::advance(400ms);
    ASSERT_FALSE(store->isRunning());  // the watchdog's exclusion leaves no source

    // The exclusion is set again so that both halves begin alike. The difference lies in the call:
    // rebuild() honours the exclusion and does not run, while toggleRun() clears the list first
    // and starts.
    test::internals(*store).setExcludedSourceUIDs({"mic"});
    store->toggleRun();
    VirtualTime::advance(400ms);
    EXPECT_TRUE(store->isRunning());
    EXPECT_TRUE(store->excludedSourceUIDs().empty());
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);

    store->toggleRun();
    EXPECT_FALSE(store->isRunning());
    // messages() gives the bare text, whereas lines() puts the level in front, as in "info
    // stop[P]". An expectation has to match the one it uses.
    EXPECT_THAT(log.messages(Category::graph), Contains("stop[P]"));
}

TEST_F(GraphStoreRunControl, TheMicrophonePermissionIsReadOrAskedForThenTheDevicesAreRefreshed) {
    const struct {
        const char* what;
        Permission permission;
        // The answer given if the user is asked. It matters only for notDetermined, the permission
        // that leads to a question.
        bool grants;
        // micDenied() is read twice, right after the call and once the main queue has run. For
        // "asked and granted" it goes from true to false, because the old value stands until the
        // answer arrives.
        bool deniedAtOnce, deniedAfterAnswer;
        // Whether the devices are listed before the call returns. A known permission, even a
        // refusal, refreshes at once; an open question holds the refresh back until it is
        // answered.
        bool refreshedAtOnce;
    } cases[] = {
        {"allowed", Permission::authorized, true, false, false, true},
        {"refused before", Permission::denied, true, true, true, true},
        {"asked and granted", Permission::notDetermined, true, true, false, false},
        {"asked and refused", Permission::notDetermined, false, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hardware.setMicrophonePermission(c.permission, c.grants);
        // Built without patch(), because that helper shows the store its devices, and inputs() has
        // to be empty here for the refresh to be noticeable.
        auto store =
            makeStore(PatchConfig{.name = "P", .sources = {device("mic")}, .sinks = {device("spkA")}});
        // Starts from denied, so that the "allowed" case proves the flag is cleared and not merely
        // never set.
        test::internals(*store).setMicDenied(true);
        store->requestMicAndRefresh();
        EXPECT_EQ(store->micDenied(), c.deniedAtOnce);
        EXPECT_EQ(store->inputs().empty(), !c.refreshedAtOnce);
        // The answer comes back on the main queue.
        VirtualTime::advance(1ms);
        EXPECT_EQ(store->micDenied(), c.deniedAfterAnswer);
        // Expected in each case, refusals included: without the permission the devices are still
        // listed.
        EXPECT_THAT(uids(store->inputs()), Contains("mic"));
        EXPECT_THAT(uids(store->outputs()), Contains("spkB"));
    }

    // An answer for a patch removed meanwhile is dropped.
    hardware.setMicrophonePermission(Permission::notDetermined);
    auto store = makeStore(PatchConfig{.name = "P"});
    store->requestMicAndRefresh();
    // The store is destroyed while its question is open, and the answer is delivered by the next
    // advance. There is nothing to compare: the test passes if the late answer does not reach the
    // destroyed store.
    store.reset();
    VirtualTime::advance(1ms);
}

TEST_F(GraphStoreRunControl, TheEngineTakesEveryDeviceSourceByUidAndEveryConnectedSinkWhileOneCarries) {
    auto store = patch();
    // A switched-off source is still handed to the engine, so switching it on later does not
    // change the engine's set of devices.
    PatchEndpoint off = device("z-mic");
    off.enabled = false;
    test::internals(*store).setSources({off, program(kPlayer), device("a-mic"), program("fw.system-audio"), device("M-mic")});
    // The order is by character code, so the capital in "M-mic" comes before "a-mic". Both
    // programs, the system audio included, are left out because they are not devices.
    EXPECT_THAT(store->engineSourceUIDs(), ElementsAre("M-mic", "a-mic", "z-mic"));

    const auto sink = [](std::string uid, bool enabled, bool connected) {
        PatchEndpoint s = device(std::move(uid));
        s.enabled = enabled;
        s.connected = connected;
        return s;
    };
    // In the first case A carries, so B comes along although it is off, and C is dropped because
    // it is unplugged. Without a sink that is both on and connected the list is empty, even when
    // connected ones exist.
    const struct {
        const char* what;
        std::vector<PatchEndpoint> sinks;
        std::vector<std::string> engineSinks;
    } cases[] = {
        {"one carrying, one off, one unplugged",
         {sink("A", true, true), sink("B", false, true), sink("C", true, false)},
         {"A", "B"}},
        {"only switched-off ones", {sink("A", false, true), sink("B", false, true)}, {}},
        {"only unplugged ones", {sink("A", true, false)}, {}},
        {"none", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::internals(*store).setSinks(c.sinks);
        EXPECT_EQ(store->engineSinkUIDs(), c.engineSinks);
    }
}

TEST_F(GraphStoreRunControl, AScenarioRecordsTheSettableLevelsOfTheFirstPatchToNameADevice) {
    // Fills the store's tables directly, with no hardware behind them. Volumes count as settable
    // except for "fixed", mutes as settable for each device given. The support tables are built
    // from the maps before those are moved away.
    const auto values = [](GraphStore& store, GraphStore::Volumes out, GraphStore::Volumes in,
                           GraphStore::Flags muted) {
        GraphStore::Flags support;
        for (const auto& [uid, v] : out) support[uid] = uid != "fixed";
        test::internals(store).setOutputVolumeSupport(support);
        test::internals(store).setOutputVolumes(std::move(out));
        support.clear();
        for (const auto& [uid, v] : in) support[uid] = uid != "fixed";
        test::internals(store).setInputVolumeSupport(support);
        test::internals(store).setInputHWVolumes(std::move(in));
        support.clear();
        for (const auto& [uid, m] : muted) support[uid] = true;
        test::internals(store).setInputHWMuteSupport(support);
        test::internals(store).setInputHWMuted(std::move(muted));
    };
    auto first = makeStore(PatchConfig{.name = "Erster",
                                       .sources = {device("mic"), device("fixed"), program(kPlayer)},
                                       .sinks = {device("spk"), device("fixed")}});
    auto second = makeStore(PatchConfig{.name = "Zweiter",
                                        .sources = {device("mic"), device("cam")},
                                        .sinks = {device("spk"), device("hp")}});
    // The entries for the patch's own device and for the program are bait: both look settable, yet
    // neither may turn up in the record.
    values(*first, {{"spk", 0.3f}, {"fixed", 0.5f}, {first->ownDeviceUID(), 0.9f}},
           {{"mic", 0.4f}, {"fixed", 0.5f}, {kPlayer, 0.6f}},
           {{"mic", true}, {"fixed", false}, {kPlayer, true}});
    values(*second, {{"spk", 0.7f}, {"hp", 0.2f}, {second->ownDeviceUID(), 0.1f}},
           {{"mic", 0.8f}, {"cam", 0.6f}}, {{"mic", false}});

    ScenarioHardware record;
    // Both patches write into one record, and the first to name a device wins. So spk stays at 0.3
    // and not 0.7, mic at 0.4 and not 0.8, while hp and cam are added by the second.
    first->captureSceneHardware(record);
    second->captureSceneHardware(record);
    EXPECT_EQ(record.outputVolumes, (std::map<std::string, float>{{"spk", 0.3f}, {"hp", 0.2f}}));
    EXPECT_EQ(record.inputVolumes, (std::map<std::string, float>{{"mic", 0.4f}, {"cam", 0.6f}}));
    // A mute is recorded where it can be read and set, whether the volume can be set or not.
    EXPECT_EQ(record.inputMuted, (std::map<std::string, bool>{{"mic", true}, {"fixed", false}}));
}

TEST_F(GraphStoreRunControl, ARunningPatchRecordsItsDevicesHardwareLevels) {
    auto mic = inputDevice("usb-mic");
    mic.inputVolume = SimulatedDeviceSpec::masterVolume(0.25f);
    mic.inputMute = SimulatedControl{.value = 1};
    addDevice(mic);
    auto spk = outputDevice("monitor");
    spk.outputVolume = SimulatedDeviceSpec::masterVolume(0.6f);
    addDevice(spk);
    auto fixed = outputDevice("fixed");
    // The false makes this volume one that cannot be set, so its 0.8 is missing from the record
    // below, while the monitor's 0.6 is in it.
    fixed.outputVolume = SimulatedDeviceSpec::masterVolume(0.8f, false);
    addDevice(fixed);
    hardware.setInputSignal("usb-mic", SimulatedSignal::sine(1000, 0.5f));
    auto store = makeStore(PatchConfig{
        .name = "P", .sources = {device("usb-mic")}, .sinks = {device("monitor"), device("fixed")}});
    // No level is handed to the store here. It has to read them from the devices, which is why the
    // refresh comes before the start and the capture.
    publishOwnDevice(*store);
    store->requestMicAndRefresh();
    start(*store);
    ASSERT_TRUE(store->isRunning());

    ScenarioHardware record;
    store->captureSceneHardware(record);
    EXPECT_EQ(record.outputVolumes, (std::map<std::string, float>{{"monitor", 0.6f}}));
    EXPECT_EQ(record.inputVolumes, (std::map<std::string, float>{{"usb-mic", 0.25f}}));
    EXPECT_EQ(record.inputMuted, (std::map<std::string, bool>{{"usb-mic", true}}));
}

// An editor asks for a unit to be loaded out of process: the slot gets a new unit with the settings
// of the old one.
TEST_F(GraphStoreRunControl, AUnitIsReloadedInPlaceWithItsSettings) {
    SimulatedPlugIn reverb;
    reverb.description = {AudioComponentCode::effect, fourCharCode("rld1"), fourCharCode("Othr"), 0, 0};
    reverb.name = "Andere: Hall";
    reverb.parameters = {{.info = {.identifier = "mix", .name = "Mix", .address = 0}, .initialValue = 0.2f}};
    // Held until the end of the test and declared before the stores, so the plug-in is still
    // installed when they are destroyed.
    const Subscription installed = SimulatedPlugIn::install(reverb);
    const AudioUnitDescriptor descriptor{"Hall", reverb.description.componentType,
                                         reverb.description.componentSubType,
                                         reverb.description.componentManufacturer, "Andere"};
    const UUID chain = UUID::random(), slot = UUID::random();
    PatchEndpoint mic = device("mic");
    mic.chainID = chain;
    auto store = makeStore(PatchConfig{
        .name = "P",
        .sources = {mic},
        .sinks = {device("spkA")},
        .chains = {PatchConfig::Chain{.id = chain, .filters = {PatchConfig::Filter{.id = slot, .descriptor = descriptor}}}}});
    showDevices(*store);
    store->setOnMutation([this] { ++mutations; });
    // The configuration names the unit only by its descriptor, so the slot is empty until this
    // call loads it.
    test::internals(*store).loadPendingUnits();
    start(*store);
    ASSERT_TRUE(store->isRunning());
    const PatchEngine::Unit unit = store->effectUnit(slot);
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->audioUnit()->isLoadedInProcess());
    const auto mix = [](const PatchEngine::Unit& u) { return u->audioUnit()->parameterTree()->parameterWithAddress(0); };
    // Moves the parameter from its initial 0.2 to 0.7. A reload that lost the settings would come
    // back with 0.2 and fail the comparison at the end.
    mix(unit)->setValue(0.7f);

    // A unit no slot of this patch holds: the next patch is asked.
    auto other = makeStore(PatchConfig{.name = "Q"});
    // A second node around the same audio unit. It is refused, so a slot is found by its node and
    // not by the audio unit inside.
    const AudioUnitNode stranger(unit->audioUnit());
    const auto chains = store->chains();
    mutations = 0;
    EXPECT_FALSE(other->reloadUnit(*unit));
    EXPECT_FALSE(store->reloadUnit(stranger));
    EXPECT_EQ(store->chains(), chains);
    EXPECT_EQ(mutations, 0);

    // The descriptor is const and the slot holds a copy of its own, yet the slot's next load goes
    // out of process. The mark therefore reaches beyond this one object.
    descriptor.forceOutOfProcess();
    log.clear();
    EXPECT_TRUE(store->reloadUnit(*unit));
    EXPECT_EQ(store->effectUnit(slot), nullptr);  // until the new one has loaded
    // The copy of the chains taken earlier still holds the old unit, so its state can be read here
    // and compared with what the slot stored for the new one.
    EXPECT_EQ(store->chains()[0].slots[0].savedState, GraphStore::filterState(chains[0].slots[0]));
    EXPECT_THAT(editors.closed, ElementsAre(unit));
    EXPECT_THAT(log.lines(Category::engine), Contains("info Filter neu laden: Hall (Rückfall out-of-process)"));
    // Both mutations come from the reload call itself; the two refused calls added none and the
    // new unit has not loaded yet.
    EXPECT_EQ(mutations, 2);

    VirtualTime::advance(400ms);
    const PatchEngine::Unit reloaded = store->effectUnit(slot);
    ASSERT_TRUE(reloaded);
    EXPECT_NE(reloaded, unit);
    EXPECT_FALSE(reloaded->audioUnit()->isLoadedInProcess());
    EXPECT_FLOAT_EQ(mix(reloaded)->value(), 0.7f);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Effekt geladen: Hall"));
    EXPECT_TRUE(store->isRunning());
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);
}

TEST_F(GraphStoreRunControl, ReleasingTheHardwareObserversUnregistersEveryModel) {
    auto controller = std::make_shared<ShureMV7Controller>(std::make_shared<test::FakeMV7Transport>(), 5s, 1s);
    auto store = patch();
    auto observing = std::make_shared<HardwareDSPStatusModel>(controller);
    auto stopped = std::make_shared<HardwareDSPStatusModel>(controller);
    // This model has already given up its observer, so the release below also meets one with
    // nothing left to unregister.
    stopped->stopObserving();
    test::internals(*store).setHardwareDSPModels({{"mic", observing}, {"cam", stopped}});
    EXPECT_EQ(store->hardwareDSPModel("mic"), observing);
    EXPECT_EQ(store->hardwareDSPModel("nobody"), nullptr);

    store->releaseHardwareDSPObservers();
    EXPECT_TRUE(store->hardwareDSPModels().empty());
    EXPECT_EQ(store->hardwareDSPModel("mic"), nullptr);
    EXPECT_EQ(observing->observerID(), std::nullopt);
    // Changes the controller after the release. The model keeps its old state, which shows that it
    // is cut off and not just missing from the store's table.
    controller->setInputMuted(true);
    EXPECT_FALSE(observing->state().inputMuted);
}

}  // namespace
}  // namespace fw
