// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <unistd.h>

#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "Support/HardwareDSP/MV7AudioDevice.hpp"
#include "Support/HardwareDSP/SimulatedMV7.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the refresh of a GraphStore against simulated hardware and checks what the store then holds
// and publishes: device lists, endpoint names, the first source of a new patch, the programs on
// offer, output controls, monitor volumes and microphone DSP models. A test plugs in devices,
// builds a store, subscribes where publications matter, refreshes and reads the results back.
// Several tests refresh again with the hardware unchanged, because a repeated refresh must not
// publish, read or create anything a second time. Results that arrive after the refresh itself
// need the virtual clock moved forward before they are read.
std::vector<std::string> uidsOf(const std::vector<AudioDevice>& devices) {
    std::vector<std::string> uids;
    for (const auto& d : devices) uids.push_back(d.uid);
    return uids;
}

// Throws when the store has no sink with its own device's UID, so a missing sink ends the test
// with an error instead of letting the checks run against some other endpoint.
const PatchEndpoint& ownSink(const GraphStore& store) {
    for (const auto& s : store.sinks())
        if (s.uid == store.ownDeviceUID()) return s;
    throw std::logic_error("no own device sink");
}

// A process without a bundle ID still takes a place in the result, as "-", so an unwanted entry
// breaks an exact list match instead of vanishing.
std::vector<std::string> bundleIDsOf(const std::vector<AudioProcessInfo>& processes) {
    std::vector<std::string> ids;
    for (const auto& p : processes) ids.push_back(p.bundleID.value_or("-"));
    return ids;
}

class GraphStoreRefresh : public test::GraphStoreTest {
protected:
    // Takes the spec by value and hands it back, so a device can be renamed inside the addDevice
    // call. The UID stays as it was, which lets the tests tell sorting by name from sorting by
    // UID.
    static SimulatedDeviceSpec named(SimulatedDeviceSpec device, std::string name) {
        device.name = std::move(name);
        return device;
    }

    // An empty bundleID leaves the application's bundle ID unset, while the process's own is the
    // empty string. The sine is assigned whether or not the process plays, so the playing flag
    // alone makes the difference in audio.
    SimulatedProcessSpec process(std::int32_t pid, std::string bundleID, bool regular, bool playing) {
        SimulatedProcessSpec p;
        p.pid = pid;
        p.bundleID = bundleID;
        p.applicationBundleID = bundleID.empty() ? std::nullopt : std::optional(bundleID);
        p.isRegularApp = regular;
        p.playing = playing;
        p.signal = SimulatedSignal::sine(440, 0.1f);
        return p;
    }
};

TEST_F(GraphStoreRefresh, DeviceListsHideAggregatesSortByNameAndPublishOnlyChanges) {
    addDevice(named(inputDevice("mic"), "mikro"));
    addDevice(named(outputDevice("spk"), "Boxen"));
    // Input and output streams on one device: it has to turn up in both lists.
    auto headset = named(inputDevice("headset", 2), "Headset");
    headset.outputStreams = {2};
    addDevice(headset);
    // Three ways to be hidden: the program's own UID prefix here, the system's prefix in the UID
    // on the next line, and that same prefix only in the name for "sys-agg", whose UID gives
    // nothing away.
    addDevice(named(outputDevice(std::string(AggregateDevice::uidPrefix) + "1234"), "Eigenes Aggregat"));
    addDevice(named(outputDevice("CADefaultDeviceAggregate-1"), "Standard"));
    addDevice(named(inputDevice("sys-agg"), "CADefaultDevice Eingang"));
    auto store = makeStore("P");
    int inputsPublished = 0, outputsPublished = 0;
    // Connected before the first refresh, so that the first publication is counted too.
    auto s1 = store->inputsChanged.connect([&](const auto&) { ++inputsPublished; });
    auto s2 = store->outputsChanged.connect([&](const auto&) { ++outputsPublished; });

    store->refresh();
    // The driver's clock device stays: only the program's and the system's aggregates are hidden.
    EXPECT_THAT(uidsOf(store->inputs()), ElementsAre("Ferrowave16ch_UID", "headset", "mic"));
    EXPECT_THAT(uidsOf(store->outputs()), ElementsAre("spk", "Ferrowave16ch_UID", "headset"));
    // Nothing was plugged in or renamed since the last refresh, so both counters have to stay at
    // 1.
    store->refresh();
    EXPECT_EQ(inputsPublished, 1);
    EXPECT_EQ(outputsPublished, 1);

    // An input-only device: the input list is published a second time and the output list is not,
    // which shows that the two are compared separately. "Aaa USB" also has to land in front,
    // although it was added last.
    addDevice(named(inputDevice("usb"), "Aaa USB"));
    store->refresh();
    EXPECT_THAT(uidsOf(store->inputs()), ElementsAre("usb", "Ferrowave16ch_UID", "headset", "mic"));
    EXPECT_EQ(inputsPublished, 2);
    EXPECT_EQ(outputsPublished, 1);
}

TEST_F(GraphStoreRefresh, EndpointNamesFollowTheirDevicesWithoutSaving) {
    const AudioObjectID mic = addDevice(named(inputDevice("mic"), "Mikro"));
    addDevice(named(outputDevice("spk"), "Boxen"));
    // This device is in the patch but is not added to the hardware, so the refresh finds no
    // current name for it and must keep the stored one.
    PatchEndpoint gone = device("gone");
    gone.displayName = "Altes Gerät";
    auto store = makeStore(PatchConfig{.name = "P", .sources = {device("mic"), gone, program("org.example.app")},
                                       .sinks = {device("spk")}});
    publishOwnDevice(*store);
    int mutations = 0;
    store->setOnMutation([&] { ++mutations; });

    store->refresh();
    EXPECT_EQ(store->sources()[0].displayName, "Mikro");
    EXPECT_EQ(store->sources()[1].displayName, "Altes Gerät");  // unplugged: keeps its name
    EXPECT_EQ(store->sources()[2].displayName, std::nullopt);   // programs are left alone
    EXPECT_EQ(store->sinks()[0].displayName, "Boxen");
    EXPECT_EQ(ownSink(*store).displayName, "P");

    hardware.changeProperty(mic, {HALSelector::name}, std::string("Neues Mikro"));
    store->setName("Umbenannt");
    // Cleared after the renaming, so that the count covers the refresh alone. Names taken over
    // from devices must not mark the patch as changed.
    mutations = 0;
    store->refresh();
    EXPECT_EQ(store->sources()[0].displayName, "Neues Mikro");
    EXPECT_EQ(ownSink(*store).displayName, "Umbenannt");
    EXPECT_EQ(mutations, 0);
}

TEST_F(GraphStoreRefresh, ANewPatchIsSeededOnceWithAUSBInputElseTheFirstInput) {
    struct Case {
        std::vector<std::string> inputNames;
        std::optional<std::string> seeded;
    };
    // In the first case the USB input is neither first in the list nor written in capitals, so it
    // can win only by a match that ignores case. The second case falls back to the first input,
    // and the third has nothing to choose from.
    for (const Case& c : std::vector<Case>{{{"Built-in Mikrofon", "Zoom usb Mikro"}, "Zoom usb Mikro"},
                                           {{"Built-in Mikrofon"}, "Built-in Mikrofon"},
                                           {{}, std::nullopt}}) {
        // The hardware is shared by all cases. The reset drops the inputs of the previous case,
        // and the driver has to be installed again after it.
        hardware.reset();
        hardware.installDriver();
        // The name doubles as the UID, which is why the seeded name can be compared with the
        // source's uid below.
        for (const auto& name : c.inputNames) addDevice(named(inputDevice(name), name));
        auto store = makeStore("Neu", /*seedDefaults=*/true);
        int mutations = 0;
        store->setOnMutation([&] { ++mutations; });
        sounds.played.clear();

        store->refresh();
        if (c.seeded) {
            ASSERT_EQ(store->sources().size(), 1u);
            EXPECT_EQ(store->sources()[0].uid, *c.seeded);
            EXPECT_EQ(store->sources()[0].kind, PatchEndpoint::Kind::device);
        } else {
            EXPECT_THAT(store->sources(), IsEmpty());
        }
        // The wish for defaults is used up even when no input was found. Otherwise the input added
        // at the end of the case would be seeded by the next refresh.
        EXPECT_FALSE(store->seedDefaults());
        EXPECT_GE(mutations, 1) << "the seeded patch is saved";
        // With the routes its first start would give: the voice chain, and the microphone beside it, into
        // the patch's own device; no card is in a lane until the user puts it there.
        EXPECT_TRUE(store->routesMigrated());
        std::vector<std::string> routed;
        for (const auto& route : store->routes()) {
            EXPECT_EQ(route.toUID, store->ownDeviceUID());
            EXPECT_EQ(route.toPair, 0);
            // The chain's ID is not known in advance, so its route is recorded under a fixed word.
            // A route with neither origin would show up as "?" and fail the comparison.
            routed.push_back(route.fromSource ? *route.fromSource : route.fromChain ? "chain" : "?");
        }
        // The order counts: the chain's route comes before the one from the microphone, and
        // without an input the chain's route stands alone.
        std::vector<std::string> expected{"chain"};
        if (c.seeded) expected.push_back(*c.seeded);
        EXPECT_EQ(routed, expected);
        if (c.seeded) {
            EXPECT_EQ(store->sources()[0].laneIndex, std::nullopt);
        }
        EXPECT_THAT(sounds.played, IsEmpty()) << "nobody drew those cables";

        // Tried once: an input plugged in later is not added.
        addDevice(named(inputDevice("later USB"), "later USB"));
        // The late input has USB in its name, so it would be first choice if the seeding ran
        // again.
        store->refresh();
        EXPECT_EQ(store->sources().size(), c.seeded ? 1u : 0u);
    }
}

// No input here has USB in its name, so the choice falls to the first input in the list, the rule
// under which the driver's devices would come first.
TEST_F(GraphStoreRefresh, TheSeedingNeverPicksOneOfTheDriversDevices) {
    addDevice(named(inputDevice("mic"), "Mikrofon"));
    auto store = makeStore("Aaa", /*seedDefaults=*/true);
    publishOwnDevice(*store);  // "Aaa" and the driver's clock sort before "Mikrofon"
    store->refresh();
    ASSERT_EQ(store->sources().size(), 1u);
    EXPECT_EQ(store->sources()[0].uid, "mic");
}

TEST_F(GraphStoreRefresh, ProgramsOfferedAreTheRegularOnesAndThoseDoingAudio) {
    addDevice(outputDevice("spk"));
    hardware.setDefaultOutputDevice("spk");
    // The five processes cover the rule one by one: 101 is offered as a regular app though silent,
    // 102 is neither regular nor playing, 103 is offered because it plays, 104 is dropped for its
    // empty bundle ID, and the last is this very process, dropped although it is regular and
    // playing.
    hardware.startProcess(process(101, "org.example.silentApp", /*regular=*/true, /*playing=*/false));
    hardware.startProcess(process(102, "org.example.daemon", false, false));
    hardware.startProcess(process(103, "org.example.playingDaemon", false, true));
    hardware.startProcess(process(104, "", true, true));
    hardware.startProcess(process(static_cast<std::int32_t>(::getpid()), "design.kelvane.ferrowave", true, true));
    auto store = makeStore("P");
    int published = 0;
    auto subscription = store->availableProcessesChanged.connect([&](const auto&) { ++published; });

    store->refresh();
    EXPECT_THAT(bundleIDsOf(store->hardware().availableProcesses()),
                ElementsAre("org.example.playingDaemon", "org.example.silentApp"));
    EXPECT_TRUE(store->hardware().runningAppBundleIDs().contains("org.example.silentApp"));
    store->refresh();
    EXPECT_EQ(published, 1);
}

TEST_F(GraphStoreRefresh, OutputsAtOrBelowTheMuteThresholdCountAsMutedAndPublishOnlyChanges) {
    auto spk = outputDevice("spk");
    spk.outputVolume = SimulatedDeviceSpec::masterVolume(0.0001f);
    const AudioObjectID id = addDevice(spk);
    auto store = makeStore(PatchConfig{.name = "P", .sinks = {device("spk")}});
    int published = 0;
    // The comparison adds 1 for "spk" and 0 for any other device, so only changes of this output
    // are counted.
    auto subscription = store->outputControlsChanged.connect([&](const std::string& uid) { published += uid == "spk"; });

    store->refresh();
    EXPECT_TRUE(test::outputHWMuted(*store).at("spk"));
    store->refresh();
    EXPECT_EQ(published, 1);

    // Just above the threshold: 0.0001 still counted as muted, 0.00011 no longer does. The volume
    // itself is stored as read, not rounded to zero.
    hardware.changeProperty(id, {HALSelector::volumeScalar, HALScope::output, 0}, 0.00011f);
    store->refresh();
    EXPECT_FALSE(test::outputHWMuted(*store).at("spk"));
    EXPECT_FLOAT_EQ(test::outputVolumes(*store).at("spk"), 0.00011f);
}

// A monitor whose audio output has no volume is set over its display cable.
class FakeMonitors final : public MonitorVolume {
public:
    void setVolume(const std::string&, float) override {}
    bool isAvailable() const override { return true; }
    // Only a device named "Monitor" resolves to a display. Any other name gets no UUID, as if no
    // cable led to it.
    std::optional<std::string> displayUUID(const std::string& name) override {
        ++lookups;
        if (name == "Monitor") return "DISPLAY-1";
        return std::nullopt;
    }
    // Completes inside the call, with whatever answer holds at that moment, and records the UUID
    // so that a test can count the reads.
    void readVolume(const std::string& uuid, std::function<void(std::optional<float>)> completion) override {
        reads.push_back(uuid);
        completion(answer);
    }
    void forgetMonitors() override { ++forgotten; }

    std::optional<float> answer = 0.4f;
    int lookups = 0;
    int forgotten = 0;
    std::vector<std::string> reads;
};

TEST_F(GraphStoreRefresh, AMonitorWithoutVolumeIsReadOnceOverItsCableAndItsListChangeForgetsTheCache) {
    auto monitor = named(outputDevice("hdmi"), "Monitor");
    monitor.transport = HALTransport::hdmi;
    addDevice(monitor);
    // Declared before the store that uses it, so it is destroyed after the store.
    FakeMonitors monitors;
    auto services = this->services();
    // The fixture's own services with just the monitor part replaced by the fake.
    GraphStoreServices withMonitors{services.driver, services.sounds, services.airPlay, services.editors, monitors};
    GraphStore store(PatchConfig{.name = "P", .sinks = {device("hdmi")}}, withMonitors);

    store.refresh();
    // The volume read over the cable reaches the store after refresh has returned, so time has to
    // pass before the values are looked up.
    VirtualTime::advance(10ms);
    EXPECT_TRUE(test::outputVolumeSupport(store).at("hdmi"));
    EXPECT_FLOAT_EQ(test::outputVolumes(store).at("hdmi"), 0.4f);
    EXPECT_FALSE(test::outputHWMuted(store).at("hdmi"));
    EXPECT_EQ(monitors.forgotten, 0);  // the first signature of a store

    // The same monitors as before: the value already read is kept, so the list of reads still has
    // one entry.
    store.refresh();
    VirtualTime::advance(10ms);
    EXPECT_THAT(monitors.reads, ElementsAre("DISPLAY-1"));

    // A second display changes the set of monitors, and with it the signature, so what was
    // remembered about them is dropped once.
    auto second = named(outputDevice("dp"), "Zweiter");
    second.transport = HALTransport::displayPort;
    addDevice(second);
    store.refresh();
    EXPECT_EQ(monitors.forgotten, 1);
}

// The microphone's DSP reached through the patch's model: the device's values, a write confirmed by
// the device, and a knob turned on the device itself.
TEST_F(GraphStoreRefresh, AMicrophoneWithItsOwnDSPGetsOneModelThatDrivesIt) {
    test::SimulatedMV7 microphone("1-3.2");
    microphone.plugIn();
    // The microphone and its audio input are given the same location string, "1-3.2", which ties
    // the two together.
    const auto mv7 = test::mv7AudioInput("USBAudio:14ed:1012:MV7:1", "1-3.2");
    addDevice(mv7);
    // An ordinary input beside it, to show that only the microphone gets a model.
    addDevice(inputDevice("plain"));
    auto store = makeStore(PatchConfig{.name = "P", .sources = {device(mv7.uid), device("plain")}});

    store->refresh();
    ASSERT_EQ(store->hardwareDSPModels().size(), 1u);
    const auto model = store->hardwareDSPModel(mv7.uid);
    ASSERT_TRUE(model);
    // A further refresh must hand back the same model object, since others may be holding on to it
    // along with its link and state.
    store->refresh();
    EXPECT_EQ(store->hardwareDSPModel(mv7.uid), model);

    // The link is set up over time. Before this the state would not yet carry the device's values.
    VirtualTime::advance(1s);
    EXPECT_EQ(model->status().linkState, DSPLinkState{DSPLinkState::Case::ready});
    EXPECT_EQ(model->state().inputGainDB, 12.5);
    model->controller()->setInputGain(24);
    VirtualTime::advance(1s);
    // The gain is checked at both ends: on the device, and then in the model's state.
    EXPECT_EQ(microphone.microphone->inputGain, 24);
    EXPECT_EQ(model->state().inputGainDB, 24);
    // A message the device sends unasked. The model has to follow it without having written
    // anything.
    microphone.report({"micMute=on"});
    VirtualTime::advance(10ms);
    EXPECT_TRUE(model->state().inputMuted);
    EXPECT_EQ(model->writeError(), std::nullopt);

    // The test still holds the model here, so it can see that the model is no longer registered as
    // an observer.
    store->releaseHardwareDSPObservers();
    EXPECT_EQ(model->observerID(), std::nullopt);
}

}  // namespace
}  // namespace fw
