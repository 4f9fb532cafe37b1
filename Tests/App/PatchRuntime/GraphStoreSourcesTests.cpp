// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>

#include "App/Support/GraphStoreEditingFixture.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Sound = AppSoundFeedback::Event;

// Adds nothing to the editing fixture; it gives these tests their own suite name.
class GraphStoreSources : public test::GraphStoreEditingTest {};

// Each edit is made on a running patch and judged by the level that reaches the speakers, then the
// engine is compared with the one from the start.
TEST_F(GraphStoreSources, MuteGainAndSwitchingOffAreHeardAtOnceWithoutARebuild) {
    auto store = patch();
    start(*store);
    ASSERT_TRUE(store->isRunning());
    // Kept for its address alone. If an edit replaced the engine, the comparison at the end of the
    // test would fail.
    const PatchEngine* engine = store->engine();
    ASSERT_NEAR(level("spk", 0), kSineRMS, 2e-3f);

    store->setSourceMuted("mic", true);
    // Gives the running engine time to bring the change to the output before the level is read;
    // the same wait follows each edit below.
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spk", 0), 1e-4f);
    // The second speaker is checked as well, because muting a source has to silence it on every
    // sink it feeds.
    EXPECT_LT(level("spk2", 1), 1e-4f);
    store->toggleSourceMuted("mic");
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);

    // Half the gain is 6 dB down, on both channels.
    store->setSourceGain("mic", 0.5f);
    VirtualTime::advance(200ms);
    // 20 · log10(0.5) is about −6.02 dB, and the tolerance of 0.05 dB applies to each channel
    // separately.
    EXPECT_NEAR(20 * std::log10(level("spk", 0) / kSineRMS), -6.02f, 0.05f);
    EXPECT_NEAR(20 * std::log10(level("spk", 1) / kSineRMS), -6.02f, 0.05f);
    store->setSourceChannelGain("mic", 1, 0.0f);
    VirtualTime::advance(200ms);
    // Only channel 1 went to zero; the left channel still carries the 0.5 set before.
    EXPECT_NEAR(level("spk", 0), kSineRMS * 0.5f, 2e-3f);
    EXPECT_LT(level("spk", 1), 1e-4f);

    store->setSourceEnabled("mic", false);
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spk", 0), 1e-4f);
    store->setSourceEnabled("mic", true);
    VirtualTime::advance(200ms);
    // Switching the source back on brings back the gain it had, half on the left, and not full
    // level.
    EXPECT_NEAR(level("spk", 0), kSineRMS * 0.5f, 2e-3f);
    EXPECT_EQ(store->engine(), engine);
}

// Device controls act on the hardware itself, so each value is read twice: from the simulated
// device and from what the store publishes.
TEST_F(GraphStoreSources, TheInputDevicesControlsReachTheHardwareAndItsMuteSilencesTheSource) {
    auto store = patch();
    start(*store);
    const AudioObjectID mic = *hardware.deviceID("mic");

    store->setInputVolume("mic", 0.4f);
    EXPECT_FLOAT_EQ(*DeviceVolume::get(mic, HALScope::input), 0.4f);
    EXPECT_FLOAT_EQ(test::inputHWVolumes(*store).at("mic"), 0.4f);

    store->toggleInputHWMute("mic");
    VirtualTime::advance(200ms);
    EXPECT_EQ(DeviceMute::get(mic, HALScope::input), true);
    EXPECT_TRUE(test::inputHWMuted(*store).at("mic"));
    // The muted device delivers silence, so the speaker goes quiet without the source's own mute
    // being used.
    EXPECT_LT(level("spk", 0), 1e-4f);
    store->toggleInputHWMute("mic");
    VirtualTime::advance(200ms);
    EXPECT_EQ(DeviceMute::get(mic, HALScope::input), false);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);

    store->toggleInputPlayThru("mic");
    EXPECT_EQ(DevicePlayThru::get(mic), true);
    EXPECT_TRUE(test::inputPlayThru(*store).at("mic"));
    // Four calls have been made so far, one volume change, two mute toggles and one play-through
    // toggle, and together they may sound just once.
    EXPECT_THAT(sounds.played, ElementsAre(Sound::volumeChanged));
    EXPECT_EQ(mutations, 1);  // the start only: the hardware is no part of the patch

    // What the hardware refuses is not published: the microphone has no headphone output, and an
    // unlisted device is not asked.
    store->setInputHeadphoneVolume("mic", 0.5f);
    store->setInputVolume("gone", 0.5f);
    store->toggleInputHWMute("gone");
    EXPECT_FALSE(test::inputHeadphoneVolumes(*store).contains("mic"));
    EXPECT_FALSE(test::inputHWVolumes(*store).contains("gone"));
    EXPECT_FALSE(test::inputHWMuted(*store).contains("gone"));
    // Still the one sound from above: a refused or unlisted request stays silent too.
    EXPECT_EQ(sounds.played.size(), 1u);
}

TEST_F(GraphStoreSources, AnUnpluggedMicrophoneOffersNoHardwareControlsUntilItIsBack) {
    auto store = patch();
    store->refresh();
    // Reads the published maps afresh on each call. at() throws on a missing key, so the entry for
    // "mic" must stay in place while the device is gone and turn false rather than disappear.
    const auto offered = [&] {
        return std::vector<bool>{test::inputVolumeSupport(*store).at("mic"), test::inputHWMuteSupport(*store).at("mic"),
                                 test::inputPlayThruSupport(*store).at("mic")};
    };
    ASSERT_EQ(offered(), (std::vector<bool>{true, true, true}));
    store->toggleInputPlayThru("mic");

    hardware.removeDevice("mic");
    store->refresh();
    EXPECT_EQ(offered(), (std::vector<bool>{false, false, false}));
    // The last known play-through value outlives the device; only the offer to change it is
    // withdrawn.
    EXPECT_TRUE(test::inputPlayThru(*store).at("mic"));

    addDevice(microphone());
    store->refresh();
    EXPECT_EQ(offered(), (std::vector<bool>{true, true, true}));
}

// Sends the same seven requests through five setters, then repeats values that are already in
// force to show that these neither sound nor count as a change.
TEST_F(GraphStoreSources, ValuesAreClampedAndAnUnchangedValueDoesNothing) {
    auto headset = inputDevice("headset");
    // The headset has output streams besides its input, so its headphone volume can be set, unlike
    // that of the plain microphone.
    headset.outputStreams = {2};
    headset.inputVolume = headset.outputVolume = SimulatedDeviceSpec::masterVolume(0.5f);
    addDevice(headset);
    auto store = patch({device("mic"), device("headset")});

    // Comparisons with NaN are false, so the bound that is applied first decides the result: the
    // upper one first yields 1, the lower one first yields 0. Swapping the two steps of a clamp
    // would change the last row and no other.
    const struct {
        float requested, gain, agcTarget, scale, inputVolume, headphoneVolume;
    } cases[] = {
        // requested → source gain (0…2, NaN 0), levelling target (≤1 first: NaN 1), fader range,
        // input volume (≤1 first: NaN 1), headphone volume (≥0 first: NaN 0)
        {2.5f, 2.0f, 1.0f, 2.0f, 1.0f, 1.0f},   {1.7f, 1.7f, 1.0f, 2.0f, 1.0f, 1.0f},
        {1.49f, 1.49f, 1.0f, 1.0f, 1.0f, 1.0f}, {1.5f, 1.5f, 1.0f, 2.0f, 1.0f, 1.0f},
        {0.3f, 0.3f, 0.3f, 1.0f, 0.3f, 0.3f},   {-1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {kNaN, 0.0f, 1.0f, 2.0f, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.requested);
        store->setSourceGain("mic", c.requested);
        store->setSourceAGC("mic", std::nullopt, c.requested);
        // The fader range has two steps: 1.49 still gives 1, while 1.5 and above give 2.
        store->setSourceGainScale("mic", c.requested);
        store->setInputVolume("headset", c.requested);
        store->setInputHeadphoneVolume("headset", c.requested);
        const PatchEndpoint& mic = endpoint(store->sources(), "mic");
        EXPECT_EQ(mic.gainL, c.gain);
        EXPECT_EQ(mic.gainR, c.gain);
        EXPECT_EQ(mic.agcTarget, c.agcTarget);
        // The switch is passed as nullopt, so setting a target must not turn levelling on.
        EXPECT_FALSE(mic.agcEnabled);
        EXPECT_EQ(mic.gainScaleMax, c.scale);
        EXPECT_EQ(test::inputHWVolumes(*store).at("headset"), c.inputVolume);
        EXPECT_EQ(test::inputHeadphoneVolumes(*store).at("headset"), c.headphoneVolume);
    }

    // Channel 0 is the left gain; any other number the right one.
    for (const int channel : {1, 2, -1}) {
        // Puts both channels back to 1 first, so that a left gain of exactly 1 afterwards proves
        // the call touched the right one alone. The requested 2.5 is capped at 2.
        store->setSourceGain("mic", 1.0f);
        store->setSourceChannelGain("mic", channel, 2.5f);
        EXPECT_EQ(endpoint(store->sources(), "mic").gainL, 1.0f) << channel;
        EXPECT_EQ(endpoint(store->sources(), "mic").gainR, 2.0f) << channel;
    }
    store->setSourceChannelGain("mic", 0, kNaN);
    EXPECT_EQ(endpoint(store->sources(), "mic").gainL, 0.0f);

    // The same value again, or a uid that names no source: no sound, nothing saved.
    store->setSourceGain("mic", 0.7f);
    sounds.played.clear();
    mutations = 0;
    store->setSourceGain("mic", 0.7f);
    store->setSourceGain("nobody", 0.5f);
    // setSourceGain wrote both channels, so the right one already stands at 0.7.
    store->setSourceChannelGain("mic", 1, 0.7f);
    store->setSourceMuted("mic", false);
    store->setSourceEnabled("mic", true);
    // The last round of the loop, the one with NaN, left the range at 2, and 1.7 maps to 2 again.
    store->setSourceGainScale("mic", 1.7f);  // still 2
    store->setSourceAGC("nobody", true, 0.5f);
    EXPECT_THAT(sounds.played, IsEmpty());
    EXPECT_EQ(mutations, 0);

    // Levelling is handed over even when nothing is given.
    store->setSourceAGC("mic", std::nullopt, std::nullopt);
    EXPECT_EQ(mutations, 1);
}

// Going from split to joined needs one value for both channels, and max(0.4, 0.9) gives 0.9. Going
// back to split just flips the flag and keeps the left gain as it is.
TEST_F(GraphStoreSources, JoiningSplitChannelsTakesTheLouderOne) {
    PatchEndpoint mic = device("mic");
    mic.splitVolume = true;
    mic.gainL = 0.4f, mic.gainR = 0.9f;
    auto store = patch({mic});
    store->toggleSourceSplit("mic");
    EXPECT_FALSE(endpoint(store->sources(), "mic").splitVolume);
    EXPECT_EQ(endpoint(store->sources(), "mic").gainL, 0.9f);
    EXPECT_EQ(endpoint(store->sources(), "mic").gainR, 0.9f);

    // Made while the channels are joined, so the 0.2 has to survive the toggle that follows.
    store->setSourceChannelGain("mic", 0, 0.2f);
    store->toggleSourceSplit("mic");
    EXPECT_TRUE(endpoint(store->sources(), "mic").splitVolume);
    EXPECT_EQ(endpoint(store->sources(), "mic").gainL, 0.2f);
    EXPECT_THAT(sounds.played, ElementsAre(Sound::volumeChanged));
    // Two toggles and one gain change count as three changes to the patch, although a single sound
    // was played.
    EXPECT_EQ(mutations, 3);
}

// Walks one store through refused and accepted additions in turn, so the order of the steps
// matters: each block starts from the sources, the warning and the error that the one before it
// left.
TEST_F(GraphStoreSources, AddingGuardsAgainstFeedbackAndSaysWhenADeviceIsOnBothSides) {
    auto store = patch({device("mic")}, {device("spk"), device("BlackHole 2ch")});

    // A loopback device the patch already plays into would feed it back into itself.
    store->addSource("BlackHole 2ch");
    EXPECT_EQ(
        store->errorMessage(),
        "Loopback-Gerät ist schon Ausgang dieses Patches — als Quelle wäre das eine Endlos-Rückkopplung.");
    EXPECT_THAT(uids(store->sources()), ElementsAre("mic"));
    EXPECT_EQ(mutations, 0);
    // Replacing goes through the same guard as adding; otherwise the loop could be built by
    // swapping a harmless source for the loopback device.
    store->replaceSource("mic", "BlackHole 2ch");
    EXPECT_THAT(uids(store->sources()), ElementsAre("mic"));

    // A plain device is allowed on both sides, and the line saying so outlasts the structural ending.
    test::internals(*store).setErrorMessage(std::nullopt);
    store->addSource("spk");
    EXPECT_THAT(uids(store->sources()), ElementsAre("mic", "spk"));
    EXPECT_EQ(endpoint(store->sources(), "spk").displayName, std::nullopt);  // no input device "spk"
    EXPECT_EQ(store->warning(), kBothSides);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    // Recomputing the warning has to arrive at the same text, because the device is still on both
    // sides. Once the source is removed the warning goes away.
    test::internals(*store).updateWarning();
    EXPECT_EQ(store->warning(), kBothSides);
    store->removeSource("spk");
    EXPECT_EQ(store->warning(), std::nullopt);

    // The new source is routed to every sink, the own device included, and named after its device.
    store->addSource("mic");
    store->addSystemAudioSource();
    store->addSystemAudioSource();
    store->addAppSource("org.example.player", "Player");
    EXPECT_THAT(uids(store->sources()), ElementsAre("mic", "fw.system-audio", "org.example.player"));
    const PatchEndpoint& system = endpoint(store->sources(), "fw.system-audio");
    EXPECT_EQ(system.kind, PatchEndpoint::Kind::app);
    EXPECT_EQ(system.displayName, "System-Audio");
    // Compares the whole endpoint, so any field that adding sets beyond these three would fail
    // here.
    EXPECT_EQ(system, (PatchEndpoint{.uid = "fw.system-audio",
                                     .kind = PatchEndpoint::Kind::app,
                                     .displayName = "System-Audio"}));
    // Collected in the order of the store's routes, which must follow the order of the sinks with
    // the own device last.
    std::vector<std::string> targets;
    for (const auto& r : store->routes())
        if (r.fromSource == "org.example.player") targets.push_back(r.toUID);
    EXPECT_THAT(targets, ElementsAre("spk", "BlackHole 2ch", kOwn));
    EXPECT_THAT(sounds.played, IsEmpty());
}

// Removing "b" takes it out of the sources and out of both groups, and an unknown uid changes
// nothing.
TEST_F(GraphStoreSources, RemovingKeepsTheOrderAndEmptiesTheGroups) {
    auto store = makeStore(
        PatchConfig{.id = kPatch,
                    .sources = {device("a"), device("b"), device("c")},
                    .linkGroups = {LinkGroup{.kind = LinkGroup::Kind::source, .memberUIDs = {"b", "c"}},
                                   LinkGroup{.kind = LinkGroup::Kind::source, .memberUIDs = {"b"}}}});
    store->removeSource("b");
    store->removeSource("nobody");
    EXPECT_THAT(uids(store->sources()), ElementsAre("a", "c"));
    EXPECT_THAT(store->linkGroups()[0].memberUIDs, ElementsAre("c"));
    // The second group loses its only member but stays in the list, so the positions of the other
    // groups do not shift.
    EXPECT_THAT(store->linkGroups()[1].memberUIDs, IsEmpty());
}

// Another microphone behind a source keeps the source's cables and group through the next rebuild.
TEST_F(GraphStoreSources, ReplacingTheDeviceBehindASourceKeepsItsRoutesAndGroup) {
    addDevice(inputDevice("mic2"));
    // A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.354. The route's gain of 0.5 halves
    // that, which is the level expected on "spk" at the end.
    hardware.setInputSignal("mic2", SimulatedSignal::sine(500, 0.5f));
    PatchEndpoint mic = device("mic");
    mic.tintKey = "red";
    auto store = patch({mic, device("other")}, {device("spk"), device("spk2")},
                       {RouteConfig{.fromSource = "mic", .toUID = "spk", .gain = 0.5f},
                        RouteConfig{.fromSource = "mic2", .toUID = "spk2"}});  // stale: mic2 is no source
    auto groups = store->linkGroups();
    // The group is pushed onto an empty list and therefore sits at index 0, where it is read after
    // the replacement.
    groups.push_back(LinkGroup{.kind = LinkGroup::Kind::source, .memberUIDs = {"other", "mic"}});
    test::internals(*store).setLinkGroups(groups);

    store->replaceSource("mic", "other");  // already a source
    EXPECT_EQ(store->sources()[0].uid, "mic");
    // The replacement takes over the position, the tint, the route with its gain and the place in
    // the group; only the uid changes.
    store->replaceSource("mic", "mic2");
    // Started after the replacement, so the carried-over route also has to pass through building
    // the engine.
    start(*store);
    ASSERT_TRUE(store->isRunning());
    EXPECT_THAT(uids(store->sources()), ElementsAre("mic2", "other"));
    EXPECT_EQ(endpoint(store->sources(), "mic2").tintKey, "red");
    // The stale route from "mic2" to "spk2" must be gone. If it stayed, the new source would pick
    // it up and play into a speaker nobody connected it to, which the silence on "spk2" rules out.
    ASSERT_EQ(store->routes().size(), 1u);
    EXPECT_EQ(store->routes()[0].fromSource, "mic2");
    EXPECT_EQ(store->routes()[0].gain, 0.5f);
    EXPECT_THAT(store->linkGroups()[0].memberUIDs, ElementsAre("other", "mic2"));
    EXPECT_NEAR(level("spk", 0), kSineRMS * 0.5f, 2e-3f);
    EXPECT_LT(level("spk2", 0), 1e-4f);
}

}  // namespace
}  // namespace fw
