// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/Support/GraphStoreEditingFixture.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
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
        const auto found = store.outputHWMuted().find(uid);
        return found != store.outputHWMuted().end() && found->second;
    }
    double speakerDB(const GraphStore& store) { return store.engine()->airPlayFeeders()[0]->volumeDB(); }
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
        EXPECT_EQ(store->outputVolumes().at("spk"), 0.0f);
        EXPECT_TRUE(hwMuted(*store, "spk"));
        EXPECT_THAT(sounds.played, IsEmpty());

        store->setOutputHWMute("spk", false);
        EXPECT_EQ(deviceVolume("spk"), c.restored);
        EXPECT_EQ(store->outputVolumes().at("spk"), c.restored);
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
    EXPECT_FALSE(store->outputHWMuted().contains("spk"));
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
    store->syncAirPlayVolumeState();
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
    EXPECT_EQ(store->outputVolumes().at(kSpeaker), 0.05f);
    EXPECT_NEAR(speakerDB(*store), 30 * 0.05 - 30, 1e-5);
    EXPECT_EQ(mutations, 2);
    EXPECT_THAT(sounds.played, ElementsAre(Sound::volumeChanged, Sound::volumeChanged));

    // Without a remembered volume, a speaker comes back at half.
    auto fresh =
        patch({device("mic")}, {PatchEndpoint{.uid = "airplay:NEW", .kind = PatchEndpoint::Kind::airplay}});
    fresh->setOutputHWMuted({{"airplay:NEW", true}});
    fresh->toggleOutputMute("airplay:NEW");
    EXPECT_EQ(fresh->outputVolumes().at("airplay:NEW"), 0.5f);
    store->stop();
}

TEST_F(GraphStoreOutputVolume, PerChannelVolumesJoinAtTheLoudest) {
    auto wide = outputDevice("wide");
    wide.outputVolume = SimulatedDeviceSpec::channelVolumes(2, 0.8f);
    addDevice(wide);
    auto store = patch({device("mic")}, {device("wide")});
    store->refreshOutputVolumes();
    ASSERT_TRUE(store->outputChannelSplitSupport().at("wide"));
    const AudioObjectID id = *hardware.deviceID("wide");

    store->toggleSinkSplit("wide");
    store->setOutputChannelVolume("wide", 1, 0.4f);
    EXPECT_THAT(DeviceVolume::channelValues(id, HALScope::output), ElementsAre(0.8f, 0.4f));
    EXPECT_THAT(store->outputChannelVolumes().at("wide"), ElementsAre(0.8f, 0.4f));
    EXPECT_FLOAT_EQ(store->outputVolumes().at("wide"), 0.6f);  // the mean
    store->setOutputChannelVolume("wide", 7, 0.1f);            // no such channel
    EXPECT_THAT(store->outputChannelVolumes().at("wide"), ElementsAre(0.8f, 0.4f));

    mutations = 0;
    store->toggleSinkSplit("wide");
    EXPECT_THAT(DeviceVolume::channelValues(id, HALScope::output), ElementsAre(0.8f, 0.8f));
    EXPECT_THAT(store->outputChannelVolumes().at("wide"), ElementsAre(0.8f, 0.8f));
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

}  // namespace
}  // namespace fw
