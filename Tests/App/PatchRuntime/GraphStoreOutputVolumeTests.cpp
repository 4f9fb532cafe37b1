// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/HardwareControl/DDCVolume.hpp"
#include "App/Support/DisplayFixture.hpp"
#include "App/Support/GraphStoreEditingFixture.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "CoreAudio/HAL.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Sound = AppSoundFeedback::Event;

const std::string kSpeaker = "airplay:ABC";

class GraphStoreOutputVolume : public test::GraphStoreEditingTest {
protected:
    float deviceVolume(const std::string& uid) {
        return *DeviceVolume::get(*hardware.deviceID(uid), HALScope::output);
    }
    bool hwMuted(const GraphStore& store, const std::string& uid) {
        const OutputControls* controls = store.hardware().outputControls(uid);
        return controls && controls->muted.value_or(false);
    }
    double speakerDB(const GraphStore& store) { return store.engine()->airPlayFeeders()[0]->volumeDB(); }

    /// Counts the notifications of a device's output-scope volume: one per value written to it.
    struct WriteCounter {
        WriteCounter(AudioObjectID device) : device(device) {
            HAL::addPropertyListener(device, address, DispatchQueue::main(), listener);
        }
        ~WriteCounter() { HAL::removePropertyListener(device, address, DispatchQueue::main(), listener); }
        AudioObjectID device;
        AudioObjectPropertyAddress address{HALSelector::volumeScalar, HALScope::output, HALElement::main};
        int writes = 0;
        HAL::PropertyListener listener = HAL::makePropertyListener([this](auto) { ++writes; });
    };

    /// An HDMI output without a volume of its own whose monitor answers over DDC/CI.
    void addMonitor(const std::string& uid, const std::string& display, std::optional<float> volume) {
        auto tv = outputDevice(uid);
        tv.transport = HALTransport::hdmi;
        addDevice(tv);
        monitors.displays[uid] = display;
        if (volume) monitors.volumes[display] = *volume;
    }
};

// A device is muted by driving its volume to 0 and unmuted back to the volume it had.
TEST_F(GraphStoreOutputVolume, MutingADeviceRemembersItsVolume) {
    const struct {
        float volume;
        float restored;
    } cases[] = {{0.6f, 0.6f}, {0.0f, 1.0f}, {0.25f, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        auto store = patch();
        store->setOutputVolume("spk", c.volume);
        EXPECT_EQ(deviceVolume("spk"), c.volume);
        EXPECT_FALSE(hwMuted(*store, "spk"));
        sounds.played.clear();

        store->toggleOutputMute("spk");
        EXPECT_EQ(deviceVolume("spk"), 0.0f);
        EXPECT_EQ(test::outputVolumes(*store).at("spk"), 0.0f);
        EXPECT_TRUE(hwMuted(*store, "spk"));
        EXPECT_THAT(sounds.played, IsEmpty());

        store->setOutputHWMute("spk", false);
        EXPECT_EQ(deviceVolume("spk"), c.restored);
        EXPECT_EQ(test::outputVolumes(*store).at("spk"), c.restored);
        EXPECT_FALSE(hwMuted(*store, "spk"));
        EXPECT_THAT(sounds.played, ElementsAre(Sound::volumeChanged));
        // The hardware is no part of the patch.
        EXPECT_EQ(mutations, 0);
    }

    // Asking for the state a sink is in does nothing; a volume is at most 1 first (NaN gives 1).
    auto store = patch();
    const float before = deviceVolume("spk");
    store->setOutputHWMute("spk", false);
    EXPECT_EQ(deviceVolume("spk"), before);
    EXPECT_FALSE(test::outputHWMuted(*store).contains("spk"));
    store->setOutputVolume("spk", kNaN);
    EXPECT_EQ(deviceVolume("spk"), 1.0f);
    store->setOutputVolume("spk", -2.0f);
    EXPECT_EQ(deviceVolume("spk"), 0.0f);
}

// The patch's own device is an output like any other: its volume and mute are written to it.
TEST_F(GraphStoreOutputVolume, TheOwnVirtualDeviceTakesItsVolumeAndMute) {
    auto store = patch();
    store->setOutputVolume(kOwn, 0.4f);
    EXPECT_FLOAT_EQ(deviceVolume(kOwn), 0.4f);
    store->toggleOutputMute(kOwn);
    EXPECT_EQ(deviceVolume(kOwn), 0.0f);
    EXPECT_TRUE(hwMuted(*store, kOwn));
    store->toggleOutputMute(kOwn);
    EXPECT_FLOAT_EQ(deviceVolume(kOwn), 0.4f);
}

// An output without a volume of its own is still silenced by its mute: its routes carry nothing.
TEST_F(GraphStoreOutputVolume, AMutedSinkIsSilentEvenWhenItsDeviceHasNoVolume) {
    auto store = patch({device("mic")}, {device("phones")});
    start(*store);
    ASSERT_NEAR(level("phones", 0), kSineRMS, 2e-3f);
    const PatchEngine* engine = store->engine();

    store->toggleOutputMute("phones");
    VirtualTime::advance(200ms);
    EXPECT_TRUE(hwMuted(*store, "phones"));
    EXPECT_LT(level("phones", 0), 1e-4f);
    store->toggleOutputMute("phones");
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("phones", 0), kSineRMS, 2e-3f);
    EXPECT_EQ(store->engine(), engine);
    EXPECT_THAT(sounds.played, IsEmpty());  // nothing was written
}

TEST_F(GraphStoreOutputVolume, AnAirPlaySpeakersVolumeIsThePatchsAndReachesItInDecibels) {
    auto store = patch({device("mic")},
                       {device("spk"), PatchEndpoint{.uid = kSpeaker, .kind = PatchEndpoint::Kind::airplay}});
    test::internals(*store).syncAirPlayVolumeState();
    start(*store);
    ASSERT_EQ(store->engine()->airPlayFeeders().size(), 1u);
    EXPECT_EQ(speakerDB(*store), -15);
    mutations = 0;

    store->setOutputVolume(kSpeaker, 0.3f);
    EXPECT_NEAR(speakerDB(*store), -21, 1e-5);
    EXPECT_EQ(endpoint(store->sinks(), kSpeaker).airPlayVolume, 0.3f);
    EXPECT_EQ(mutations, 1);

    // Muting from a whisper remembers an audible volume; the speaker goes to silence, unsaved.
    store->setOutputVolume(kSpeaker, 0.02f);
    mutations = 0;
    sounds.played.clear();
    store->toggleOutputMute(kSpeaker);
    EXPECT_TRUE(hwMuted(*store, kSpeaker));
    EXPECT_EQ(speakerDB(*store), -144);
    EXPECT_EQ(mutations, 0);
    EXPECT_THAT(sounds.played, IsEmpty());

    // A volume of 0 leaves the mute as it is; unmuting restores the remembered volume, saved.
    store->setOutputVolume(kSpeaker, 0.0f);
    EXPECT_TRUE(hwMuted(*store, kSpeaker));
    store->toggleOutputMute(kSpeaker);
    EXPECT_FALSE(hwMuted(*store, kSpeaker));
    EXPECT_EQ(test::outputVolumes(*store).at(kSpeaker), 0.05f);
    EXPECT_NEAR(speakerDB(*store), 30 * 0.05 - 30, 1e-5);
    EXPECT_EQ(mutations, 2);
    EXPECT_THAT(sounds.played, ElementsAre(Sound::volumeChanged, Sound::volumeChanged));

    // Without a remembered volume, a speaker comes back at half.
    auto fresh =
        patch({device("mic")}, {PatchEndpoint{.uid = "airplay:NEW", .kind = PatchEndpoint::Kind::airplay}});
    test::internals(*fresh).setOutputHWMuted({{"airplay:NEW", true}});
    fresh->toggleOutputMute("airplay:NEW");
    EXPECT_EQ(test::outputVolumes(*fresh).at("airplay:NEW"), 0.5f);
    store->stop();
}

TEST_F(GraphStoreOutputVolume, PerChannelVolumesJoinAtTheLoudest) {
    auto wide = outputDevice("wide");
    wide.outputVolume = SimulatedDeviceSpec::channelVolumes(2, 0.8f);
    addDevice(wide);
    auto store = patch({device("mic")}, {device("wide")});
    test::internals(*store).refreshOutputVolumes();
    ASSERT_TRUE(test::outputChannelSplitSupport(*store).at("wide"));
    const AudioObjectID id = *hardware.deviceID("wide");

    store->toggleSinkSplit("wide");
    store->setOutputChannelVolume("wide", 1, 0.4f);
    EXPECT_THAT(DeviceVolume::channelValues(id, HALScope::output), ElementsAre(0.8f, 0.4f));
    EXPECT_THAT(test::outputChannelVolumes(*store).at("wide"), ElementsAre(0.8f, 0.4f));
    EXPECT_FLOAT_EQ(test::outputVolumes(*store).at("wide"), 0.6f);  // the mean
    store->setOutputChannelVolume("wide", 7, 0.1f);            // no such channel
    EXPECT_THAT(test::outputChannelVolumes(*store).at("wide"), ElementsAre(0.8f, 0.4f));

    mutations = 0;
    store->toggleSinkSplit("wide");
    EXPECT_THAT(DeviceVolume::channelValues(id, HALScope::output), ElementsAre(0.8f, 0.8f));
    EXPECT_THAT(test::outputChannelVolumes(*store).at("wide"), ElementsAre(0.8f, 0.8f));
    EXPECT_FALSE(endpoint(store->sinks(), "wide").splitVolume);
    EXPECT_EQ(mutations, 1);

    // A sink without per-channel hardware joins its two mix gains instead.
    PatchEndpoint spk = device("spk");
    spk.splitVolume = true;
    spk.gainL = 0.3f, spk.gainR = 0.7f;
    auto mixed = patch({device("mic")}, {spk});
    mixed->toggleSinkSplit("spk");
    EXPECT_EQ(endpoint(mixed->sinks(), "spk").gainL, 0.7f);
    EXPECT_EQ(endpoint(mixed->sinks(), "spk").gainR, 0.7f);
    EXPECT_EQ(deviceVolume("spk"), 0.6f);
}

// The output fader and the patch's virtual device are one control: the fader reaches the device
// coalesced, and whatever another program does to the device moves the fader.
TEST_F(GraphStoreOutputVolume, TheFaderAndTheVirtualDeviceMirrorEachOther) {
    auto store = patch();
    start(*store);
    const AudioObjectID own = *hardware.deviceID(kOwn);
    // The device starts from the patch's values, whatever it was left at.
    DeviceVolume::set(own, 0.3f, HALScope::output);
    DeviceMute::set(own, true, HALScope::output);
    test::internals(*store).refreshInputControls();
    EXPECT_EQ(deviceVolume(kOwn), 1.0f);
    EXPECT_EQ(DeviceMute::get(own, HALScope::output), false);
    EXPECT_EQ(store->outputGain(), 1.0f);
    VirtualTime::advance(200ms);

    // Thirty fader moves within 33 ms: one write, of the last value, to both scopes.
    WriteCounter counter(own);
    for (int i = 1; i <= 30; ++i) {
        store->setOutputGain(1.0f - 0.02f * static_cast<float>(i));
        VirtualTime::advance(1ms);
    }
    EXPECT_EQ(counter.writes, 0);
    VirtualTime::advance(10ms);
    EXPECT_EQ(counter.writes, 1);
    EXPECT_FLOAT_EQ(deviceVolume(kOwn), 0.4f);
    EXPECT_FLOAT_EQ(*DeviceVolume::get(own, HALScope::input), 0.4f);

    // Above unity the device stays at its top, and its answer does not pull the fader down.
    store->setOutputGain(1.5f);
    VirtualTime::advance(400ms);
    EXPECT_EQ(deviceVolume(kOwn), 1.0f);
    EXPECT_EQ(store->outputGain(), 1.5f);

    // Another program turns the device down: the fader follows, sounds and is saved; the engine hears it.
    store->setOutputGain(1.0f);
    VirtualTime::advance(400ms);
    sounds.played.clear();
    mutations = 0;
    ASSERT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
    DeviceVolume::set(own, 0.25f, HALScope::output);
    VirtualTime::advance(200ms);
    EXPECT_EQ(store->outputGain(), 0.25f);
    EXPECT_THAT(sounds.played, Contains(Sound::volumeChanged));
    EXPECT_GT(mutations, 0);
    EXPECT_NEAR(level("spk", 0), kSineRMS * 0.25f, 2e-3f);

    // A change of the input scope alone is judged by the output scope, which has not moved.
    DeviceVolume::set(own, 0.6f, HALScope::input);
    VirtualTime::advance(200ms);
    EXPECT_EQ(store->outputGain(), 0.25f);

    // Muting the device mutes the patch.
    DeviceMute::set(own, true, HALScope::output);
    VirtualTime::advance(200ms);
    EXPECT_TRUE(store->outputMuted());
    EXPECT_EQ(DeviceMute::get(own, HALScope::input), true);
    EXPECT_LT(level("spk", 0), 1e-4f);
    store->stop();
}

// Until the driver publishes the patch's device there is nothing to mirror; the next refresh that
// finds it installs the mirror.
TEST_F(GraphStoreOutputVolume, TheMirrorWaitsForTheVirtualDevice) {
    auto store = makeStore(PatchConfig{.id = kPatch, .name = "Edit", .outputGain = 0.5f});
    store->setOnMutation([this] { ++mutations; });
    showDevices(*store);
    test::internals(*store).refreshInputControls();
    store->setOutputGain(0.7f);
    VirtualTime::advance(100ms);

    publishOwnDevice(*store);
    showDevices(*store);
    const AudioObjectID own = *hardware.deviceID(kOwn);
    DeviceVolume::set(own, 0.2f, HALScope::output);
    VirtualTime::runPending();
    EXPECT_EQ(store->outputGain(), 0.7f);
    test::internals(*store).refreshInputControls();
    EXPECT_FLOAT_EQ(deviceVolume(kOwn), 0.7f);
    VirtualTime::advance(200ms);
    DeviceVolume::set(own, 0.2f, HALScope::output);
    VirtualTime::runPending();
    EXPECT_EQ(store->outputGain(), 0.2f);
}

TEST_F(GraphStoreOutputVolume, AnAirPlaySpeakersDecibelsFollowItsVolumeAndMute) {
    const struct {
        std::optional<float> volume;
        bool muted;
        double dB;
    } cases[] = {{0.5f, false, -15},        {1.0f, false, 0},           {1.5f, false, 0},
                 {0.0f, false, -144},       {-0.1f, false, -144},       {kNaN, false, -144},
                 {0.2f, false, -24},        {std::nullopt, false, -15}, {0.5f, true, -144},
                 {std::nullopt, true, -144}};
    auto store = patch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume.value_or(-99));
        test::internals(*store).setOutputVolumes(c.volume ? GraphStore::Volumes{{kSpeaker, *c.volume}}
                                         : GraphStore::Volumes{});
        test::internals(*store).setOutputHWMuted({{kSpeaker, c.muted}});
        EXPECT_NEAR(test::internals(*store).airPlayDB(kSpeaker), c.dB, 1e-5);
    }
}

// Each patch hears what the monitor service reports about its own monitors, however many patches
// use the service.
TEST_F(GraphStoreOutputVolume, MonitorReportsReachEveryPatchThatUsesTheMonitor) {
    addMonitor("tvA", "D-A", 0.4f);
    addMonitor("tvB", "D-B", std::nullopt);
    auto a = patch({device("mic")}, {device("tvA")});
    auto b = makeStore(PatchConfig{.name = "Zweiter", .sinks = {device("tvB")}});
    showDevices(*b);
    for (GraphStore* store : {a.get(), b.get()}) test::internals(*store).refreshOutputVolumes();
    VirtualTime::runPending();
    EXPECT_TRUE(test::outputVolumeSupport(*a).at("tvA"));
    EXPECT_TRUE(test::outputVolumeSupport(*b).at("tvB"));
    EXPECT_EQ(test::outputVolumes(*a).at("tvA"), 0.4f);
    EXPECT_FALSE(test::outputVolumes(*b).contains("tvB"));  // its monitor did not answer the first read
    EXPECT_EQ(monitors.searchesForgotten, 0);

    a->setOutputVolume("tvA", 0.5f);
    EXPECT_THAT(monitors.writes, ElementsAre(std::pair<std::string, float>("D-A", 0.5f)));
    log.clear();

    monitors.measured("D-A", 0.3f);
    monitors.measured("D-B", 0.0f);
    VirtualTime::runPending();
    EXPECT_EQ(test::outputVolumes(*a).at("tvA"), 0.3f);
    EXPECT_FALSE(hwMuted(*a, "tvA"));
    EXPECT_THAT(log.lines(FWLog::Category::graph), ElementsAre("info DDC[tvA]: gewünscht 0.5, gemessen 0.3",
                                                               "info DDC[tvB]: gewünscht -1, gemessen 0"));
    EXPECT_EQ(test::outputVolumes(*b).at("tvB"), 0.0f);
    EXPECT_TRUE(hwMuted(*b, "tvB"));

    // Within 0.005 of what is shown: nothing. A silent monitor is marked until it answers again.
    log.clear();
    monitors.measured("D-A", 0.303f);
    monitors.unreachable("D-B");
    VirtualTime::runPending();
    EXPECT_THAT(log.lines(FWLog::Category::graph), IsEmpty());
    EXPECT_THAT(test::ddcUnreachable(*b), ElementsAre("tvB"));
    EXPECT_THAT(test::ddcUnreachable(*a), IsEmpty());
    monitors.measured("D-B", 0.0f);
    VirtualTime::runPending();
    EXPECT_THAT(test::ddcUnreachable(*b), IsEmpty());

    // Another monitor plugged in: the service searches the displays again.
    addMonitor("tvC", "D-C", std::nullopt);
    showDevices(*a);
    test::internals(*a).refreshOutputVolumes();
    EXPECT_EQ(monitors.searchesForgotten, 1);

    // A store that is gone hears nothing more.
    b.reset();
    monitors.measured("D-B", 0.7f);
    VirtualTime::runPending();
}

// The monitor service on a display cable: an HDMI output without a volume of its own moves the
// monitor's speaker volume, and a monitor that stops answering is marked.
TEST_F(GraphStoreOutputVolume, AMonitorWithoutItsOwnVolumeFollowsTheOutputOverItsCable) {
    test::DisplayFixture displays;
    const auto screen = displays.connect("card0-HDMI-A-1", test::edid("LG HDR 4K", 7), "i2c-4");
    DDCVolume ddc(displays.environment());
    auto tv = outputDevice("tv");
    tv.name = "LG HDR 4K";
    tv.transport = HALTransport::hdmi;
    addDevice(tv);
    const auto base = services();
    GraphStore store(PatchConfig{.name = "P", .sinks = {device("tv")}},
                     GraphStoreServices{base.driver, base.sounds, base.airPlay, base.editors, ddc});
    showDevices(store);
    test::internals(store).refreshOutputVolumes();
    VirtualTime::advance(500ms);
    EXPECT_TRUE(test::outputVolumeSupport(store).at("tv"));
    EXPECT_FLOAT_EQ(test::outputVolumes(store).at("tv"), 0.3f);

    store.setOutputVolume("tv", 0.75f);
    VirtualTime::advance(1s);
    EXPECT_EQ(screen->current, 75);
    EXPECT_FLOAT_EQ(test::outputVolumes(store).at("tv"), 0.75f);
    EXPECT_THAT(test::ddcUnreachable(store), IsEmpty());

    screen->gone = true;
    store.setOutputVolume("tv", 0.5f);
    VirtualTime::advance(10s);
    EXPECT_THAT(test::ddcUnreachable(store), ElementsAre("tv"));
}

}  // namespace
}  // namespace fw
