// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/Support/GraphStoreEditingFixture.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "Foundation/Localization.hpp"
#include "Support/AirPlay/FakeRAOPReceiver.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Category = FWLog::Category;
using Sound = AppSoundFeedback::Event;
using State = AirPlaySinkFeeder::State;

// Each test builds a GraphStore over simulated devices, edits its sinks through the public setters
// and checks the result from two sides. One side is the stored patch: endpoints, routes, groups,
// messages. The other is what the edit caused: the level on a device channel, log lines, rebuild
// reasons, sounds and the mutation count. Audio runs on virtual time, so a level is read only
// after the clock has been advanced past the edit. Counters and logs gather over a whole test, so
// they are cleared just before the step whose exact effects are compared.
class GraphStoreSinks : public test::GraphStoreEditingTest {};

TEST_F(GraphStoreSinks, SwitchingMixingAndMutingASinkActOnItsOutputLive) {
    auto store = patch();
    start(*store);
    ASSERT_TRUE(store->isRunning());
    // Kept to compare at the end of the live edits: if the store still hands out this same engine,
    // neither the toggles, the mix gain nor the mute replaced it.
    const PatchEngine* engine = store->engine();
    // The log is matched exactly below, so lines written while starting must be gone first.
    log.clear();

    store->setSinkEnabled("spk2", false);
    // The toggle reaches the output through the running engine, so virtual time has to pass before
    // the measured level can show it. The other speaker is measured too, to prove that only the
    // named sink fell silent.
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spk2", 0), 1e-4f);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
    store->toggleSinkEnabled("spk2");
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk2", 0), kSineRMS, 2e-3f);
    EXPECT_THAT(log.lines(Category::graph),
                ElementsAre("info Sink-Toggle[Edit] spk2 → aus — live, ohne Rebuild",
                            "info Sink-Toggle[Edit] spk2 → an — live, ohne Rebuild"));

    // Two different edits share one wait because they act on different outputs: a mix gain of 0.5
    // halves the level on spk, while the mute silences spk2.
    store->setSinkMixGain("spk", 0.5f);
    store->setSinkMuted("spk2", true);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS * 0.5f, 2e-3f);
    EXPECT_LT(level("spk2", 0), 1e-4f);
    EXPECT_EQ(store->engine(), engine);

    // Switching off the last sink that carries the patch restarts it, which then has nothing to play on.
    store->setSinkEnabled(kOwn, false);
    // With the own device and spk2 off, spk still carries the patch, so these two toggles must
    // stay live and leave no rebuild reason. Only the third one, on spk, may cause a rebuild.
    store->setSinkEnabled("spk2", false);
    EXPECT_THAT(rebuildReasons(), IsEmpty());
    store->setSinkEnabled("spk", false);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Sink-Toggle spk"));
    EXPECT_FALSE(store->isRunning());
    EXPECT_EQ(store->errorMessage(), "Kein tragender Ausgang (an + verkabelt) — gestoppt.");
}

// A fader or slider held on a sink's mix gain, a channel pair's gain, the patch's volume, one channel's
// gain, a route's or a source's gain is heard at once through its preview; nothing is stored, told or saved
// until the gesture ends with one operation, or is dropped.
TEST_F(GraphStoreSinks, PreviewedGainsAreHeardAndStoredOnlyWhenTheGestureEnds) {
    // One kind of gain: how to preview it, how to store it, and how to read the stored value back.
    // The loop below can then hold every kind to the same rules.
    struct Case {
        const char* what;
        std::function<void(GraphStore&, float)> preview;
        std::function<void(GraphStore&, float)> commit;
        std::function<float(const GraphStore&)> stored;
    };
    // Every gain listed lies on the path from the microphone to the speaker's left channel, so
    // each can be measured at the same place, and 0.5 on any one of them halves that level.
    const Case cases[] = {
        {"the speaker's mix gain",
         [](GraphStore& s, float g) {
             s.preview({.of = GraphStore::Preview::Of::sinkMix, .uid = "spk", .gain = g});
         },
         [](GraphStore& s, float g) { s.setSinkMixGain("spk", g); },
         [](const GraphStore& s) { return s.sinkMixGain("spk"); }},
        {"the speaker's first pair",
         [](GraphStore& s, float g) {
             s.preview({.of = GraphStore::Preview::Of::pair, .uid = "spk", .pair = 0, .gain = g});
         },
         [](GraphStore& s, float g) { s.setPairGain("spk", 0, g); },
         [](const GraphStore& s) { return s.pairGain("spk", 0); }},
        {"the patch's volume",
         [](GraphStore& s, float g) { s.preview({.of = GraphStore::Preview::Of::output, .gain = g}); },
         [](GraphStore& s, float g) { s.setOutputGain(g); },
         [](const GraphStore& s) { return s.outputGain(); }},
        {"the speaker's left mix gain",
         [](GraphStore& s, float g) {
             // For a single channel the pair field carries the channel index, matching the
             // setter's second argument: 0 is the left, which is why gainL is read back.
             s.preview({.of = GraphStore::Preview::Of::sinkChannel, .uid = "spk", .pair = 0, .gain = g});
         },
         [](GraphStore& s, float g) { s.setSinkChannelMixGain("spk", 0, g); },
         [](const GraphStore& s) { return s.sinks().front().gainL; }},
        {"the microphone's left gain",
         [](GraphStore& s, float g) {
             s.preview({.of = GraphStore::Preview::Of::sourceChannel, .uid = "mic", .pair = 0, .gain = g});
         },
         [](GraphStore& s, float g) { s.setSourceChannelGain("mic", 0, g); },
         [](const GraphStore& s) { return s.sources().front().gainL; }},
        {"the microphone's route to the speaker",
         [](GraphStore& s, float g) {
             // The route's id is looked up on each call, since every case builds a new store with
             // its own route.
             s.preview({.of = GraphStore::Preview::Of::route, .id = s.routes().front().id, .gain = g});
         },
         [](GraphStore& s, float g) { s.setRouteGain(s.routes().front().id, g); },
         [](const GraphStore& s) { return s.routes().front().gain; }},
        {"the microphone's gain",
         [](GraphStore& s, float g) {
             s.preview({.of = GraphStore::Preview::Of::source, .uid = "mic", .gain = g});
         },
         [](GraphStore& s, float g) { s.setSourceGain("mic", g); },
         [](const GraphStore& s) { return s.sources().front().gainL; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh patch with one explicit route starts with the gain under test at 1, so the 0.5
        // heard later can come only from this case's gesture.
        auto store = patch({device("mic")}, {device("spk")}, {RouteConfig{.fromSource = "mic", .toUID = "spk"}});
        start(*store);
        int told = 0;
        // Counts change notifications. It is connected after the start, so whatever starting
        // announces is not counted.
        const auto counted = store->changed.connect([&](const PatchChange&) { ++told; });
        mutations = 0;
        sounds.played.clear();

        // Two steps of one gesture: the later 0.5 is what is heard, and each step plays its own
        // volume sound.
        for (const float step : {0.75f, 0.5f}) c.preview(*store, step);
        VirtualTime::advance(200ms);
        EXPECT_NEAR(level("spk", 0), kSineRMS * 0.5f, 2e-3f) << "heard as it moves";
        // The level is already halved here while the stored gain still reads 1, which is the
        // difference between a preview and an edit.
        EXPECT_EQ(c.stored(*store), 1.0f);
        EXPECT_EQ(told, 0);
        EXPECT_EQ(mutations, 0);
        EXPECT_THAT(sounds.played, ElementsAre(Sound::volumeChanged, Sound::volumeChanged));

        // Committing the value that is already heard must still store it, with exactly one
        // notification and one mutation for the whole gesture, however many steps came before.
        c.commit(*store, 0.5f);
        EXPECT_EQ(c.stored(*store), 0.5f);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(mutations, 1);

        // A gesture dropped midway plays the stored gain again; one ending where it began stores nothing.
        c.preview(*store, 0.0f);
        // Dropping the gesture must undo the preview of 0 in the engine. The level returns to the
        // stored 0.5, not to the 1 that the case began with.
        store->endGainPreview();
        VirtualTime::advance(200ms);
        EXPECT_NEAR(level("spk", 0), kSineRMS * 0.5f, 2e-3f);
        c.preview(*store, 0.0f);
        // The commit equals the stored gain, so it is no edit and the notification count stays at
        // 1. It must nevertheless end the preview, or the output would stay at the previewed 0.
        c.commit(*store, 0.5f);
        VirtualTime::advance(200ms);
        EXPECT_NEAR(level("spk", 0), kSineRMS * 0.5f, 2e-3f);
        EXPECT_EQ(told, 1);
        store->stop();
    }
}

// A gesture on a device's own volume sets the device as it moves, limited like its setter, but publishes
// and saves nothing; set again to the volume it began at, the device has that back.
TEST_F(GraphStoreSinks, PreviewedDeviceVolumesReachTheDeviceAndNothingElse) {
    // A headset needs both directions: its input volume and its headphone volume are separate
    // controls of the same device, and two of the cases below tell them apart by scope.
    auto headset = inputDevice("headset");
    headset.outputStreams = {2};
    headset.inputVolume = headset.outputVolume = SimulatedDeviceSpec::masterVolume(0.5f);
    addDevice(headset);
    auto wide = outputDevice("wide");
    // This output has a volume per channel instead of a master, which the case for a single
    // channel needs.
    wide.outputVolume = SimulatedDeviceSpec::channelVolumes(2, 0.5f);
    addDevice(wide);
    auto store = patch({device("headset")}, {device("spk"), device("wide")});
    // All four controls begin at 0.5, so one closing step back to 0.5 can restore any of them.
    store->setOutputVolume("spk", 0.5f);
    const AudioObjectID headsetID = *hardware.deviceID("headset");
    const AudioObjectID spkID = *hardware.deviceID("spk");
    const AudioObjectID wideID = *hardware.deviceID("wide");
    using Of = GraphStore::Preview::Of;
    // The previews are templates without a gain, which the loop fills in for each step. The last
    // field is what the device holds after a NaN step: the headphone volume falls to 0, the other
    // three go to 1.
    const struct {
        const char* what;
        GraphStore::Preview preview;
        std::function<float()> onDevice;
        float fromNaN;
    } cases[] = {
        {"the headset's input volume",
         {.of = Of::inputVolume, .uid = "headset"},
         [&] { return *DeviceVolume::get(headsetID, HALScope::input); },
         1.0f},
        {"the headset's headphones",
         {.of = Of::inputHeadphoneVolume, .uid = "headset"},
         [&] { return *DeviceVolume::get(headsetID, HALScope::output); },
         0.0f},
        {"the speaker's volume",
         {.of = Of::outputVolume, .uid = "spk"},
         [&] { return *DeviceVolume::get(spkID, HALScope::output); },
         1.0f},
        {"the wide output's right channel",
         {.of = Of::outputChannelVolume, .uid = "wide", .pair = 1},
         [&] { return DeviceVolume::channelValues(wideID, HALScope::output).at(1); },
         1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Snapshots of the volumes the store publishes. They are compared after the gesture to
        // show that moving the device did not move them.
        const auto inputs = test::inputHWVolumes(*store);
        const auto headphones = test::inputHeadphoneVolumes(*store);
        const auto outputs = test::outputVolumes(*store);
        const auto channels = test::outputChannelVolumes(*store);
        mutations = 0;
        sounds.played.clear();

        // NaN comes last because the device is read only once after the loop, so the reading shows
        // how NaN is limited. The 0.3 before it shows only in the count of sounds.
        for (const float step : {0.3f, kNaN}) {
            GraphStore::Preview moved = c.preview;
            moved.gain = step;
            store->preview(moved);
        }
        EXPECT_EQ(c.onDevice(), c.fromNaN);
        EXPECT_THAT(sounds.played, ElementsAre(Sound::volumeChanged, Sound::volumeChanged));
        GraphStore::Preview back = c.preview;
        back.gain = 0.5f;
        // No commit and no end of the preview is needed here: the device itself is set by each
        // step, so previewing the starting volume is enough to put it back.
        store->preview(back);
        EXPECT_EQ(c.onDevice(), 0.5f);
        EXPECT_EQ(test::inputHWVolumes(*store), inputs);
        EXPECT_EQ(test::inputHeadphoneVolumes(*store), headphones);
        EXPECT_EQ(test::outputVolumes(*store), outputs);
        EXPECT_EQ(test::outputChannelVolumes(*store), channels);
        EXPECT_EQ(mutations, 0);
    }
}

TEST_F(GraphStoreSinks, AMixGainKeepsTheBalanceOfASplitSink) {
    // The louder channel goes to the requested gain, limited to 0 to 1, and the other is scaled by
    // the same factor: 0.5/0.25 asked for 1.0 is doubled to 1.0/0.5. With both at 0 there is no
    // balance to keep, so both take the request, and 0.00005/0 counts as silent too, giving
    // 0.5/0.5. NaN gives 0 on both.
    const struct {
        float gainL, gainR, requested;
        float wantL, wantR;
    } cases[] = {
        {0.5f, 0.25f, 1.0f, 1.0f, 0.5f},       {0.0f, 0.0f, 0.7f, 0.7f, 0.7f},
        {0.5f, 0.25f, 1.3f, 1.0f, 0.5f},       {0.8f, 0.4f, 0.4f, 0.4f, 0.2f},
        {0.9f, 0.3f, 1.0f, 1.0f, 0.3f / 0.9f}, {0.4f, 0.8f, kNaN, 0.0f, 0.0f},
        {0.00005f, 0.0f, 0.5f, 0.5f, 0.5f},    {0.6f, 0.3f, 0.6f, 0.6f, 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gainL << "/" << c.gainR << " → " << c.requested);
        PatchEndpoint spk = device("spk");
        spk.gainL = c.gainL, spk.gainR = c.gainR;
        auto store = patch({device("mic")}, {spk});
        sounds.played.clear();
        store->setSinkMixGain("spk", c.requested);
        EXPECT_FLOAT_EQ(endpoint(store->sinks(), "spk").gainL, c.wantL);
        EXPECT_FLOAT_EQ(endpoint(store->sinks(), "spk").gainR, c.wantR);
        // The mix gain read back is the louder channel's, so it equals the limited request even
        // where the channels differ.
        EXPECT_FLOAT_EQ(store->sinkMixGain("spk"), std::max(c.wantL, c.wantR));
        // Asking for the gain the sink already has is no edit.
        const bool unchanged = c.wantL == c.gainL && c.wantR == c.gainR;
        // Only the last row is unchanged: 0.6/0.3 asked for 0.6 has a factor of 1. It must play no
        // sound, while every other row plays one.
        EXPECT_EQ(sounds.played.size(), unchanged ? 0u : 1u);
    }

    auto store = patch();
    // A uid that names no sink reads as unity rather than as silence or a failure.
    EXPECT_EQ(store->sinkMixGain("nobody"), 1.0f);
    EXPECT_EQ(store->gainScale("nobody"), 1.0f);
    // One channel: at most 1 first (NaN gives 1); 0 is the left, every other number the right one.
    store->setSinkChannelMixGain("spk", 0, -1.0f);
    store->setSinkChannelMixGain("spk", 2, 0.3f);
    EXPECT_EQ(endpoint(store->sinks(), "spk").gainL, 0.0f);
    EXPECT_EQ(endpoint(store->sinks(), "spk").gainR, 0.3f);
    // NaN ends at 1 here, whereas the gain of the whole sink turns it into 0. The index -1 also
    // shows that a channel number out of range is not rejected but lands on the right channel.
    store->setSinkChannelMixGain("spk", -1, kNaN);
    EXPECT_EQ(endpoint(store->sinks(), "spk").gainR, 1.0f);
    // The scale snaps to whole steps instead of keeping the value: 1.49 becomes 1 and 1.5 becomes
    // 2.
    store->setSinkGainScale("spk", 1.49f);
    EXPECT_EQ(store->gainScale("spk"), 1.0f);
    store->setSinkGainScale("spk", 1.5f);
    EXPECT_EQ(store->gainScale("spk"), 2.0f);
}

TEST_F(GraphStoreSinks, AddingRemovingAndReplacingAreGuarded) {
    // The loopback device is a source from the start, so any way of making it a sink as well would
    // close a feedback loop.
    auto store = patch({device("mic"), device("BlackHole 2ch")}, {device("spk")});

    store->addSink("BlackHole 2ch");
    EXPECT_EQ(
        store->errorMessage(),
        "Loopback-Gerät ist schon Quelle dieses Patches — Ausgang darauf wäre eine Endlos-Rückkopplung.");
    // The message is cleared so that the next one can only come from the replacement, which must
    // be refused by the same rule as the addition.
    test::internals(*store).setErrorMessage(std::nullopt);
    store->replaceSink("spk", "BlackHole 2ch");
    EXPECT_EQ(
        store->errorMessage(),
        "Loopback-Gerät ist schon Quelle dieses Patches — Ausgang darauf wäre eine Endlos-Rückkopplung.");
    // The own device is neither removed nor replaced; a uid already a sink takes no other's place.
    store->removeSink(kOwn);
    store->replaceSink(kOwn, "phones");
    store->replaceSink("spk", kOwn);
    store->removeSink("nobody");
    // The patch was given spk alone; the own device is a sink as well and follows it. The list is
    // unchanged after all the refused calls.
    EXPECT_THAT(uids(store->sinks()), ElementsAre("spk", kOwn));
    // Covers every call so far: a refusal may set an error message but must not count as a
    // mutation of the patch.
    EXPECT_EQ(mutations, 0);

    // A plain device on both sides is allowed, with the warning line; the name comes from the outputs.
    test::internals(*store).setErrorMessage(std::nullopt);
    // Unlike the loopback device, a microphone that is already a source may be added as a sink, so
    // this succeeds with a warning instead of an error.
    store->addSink("mic");
    store->addSink("phones");
    store->addSink("phones");
    store->addAirPlaySink("ABC", "Küche");
    store->addAirPlaySink("ABC", "Küche");
    EXPECT_THAT(uids(store->sinks()), ElementsAre("spk", kOwn, "mic", "phones", "airplay:ABC"));
    EXPECT_EQ(store->warning(), kBothSides);
    EXPECT_EQ(store->errorMessage(), std::nullopt);
    EXPECT_EQ(endpoint(store->sinks(), "mic").displayName, std::nullopt);
    EXPECT_EQ(endpoint(store->sinks(), "phones").displayName, "phones");
    const PatchEndpoint& kitchen = endpoint(store->sinks(), "airplay:ABC");
    // Comparing the whole endpoint also proves that every field not named here keeps its default.
    // The uid is the receiver's id behind the airplay: prefix.
    EXPECT_EQ(
        kitchen,
        (PatchEndpoint{.uid = "airplay:ABC", .kind = PatchEndpoint::Kind::airplay, .displayName = "Küche"}));
    // The new AirPlay sink gets its volume state at once: a volume of 0.5, marked as supported and
    // not muted, although no receiver has been resolved in this test.
    EXPECT_EQ(test::outputVolumes(*store).at("airplay:ABC"), 0.5f);
    EXPECT_TRUE(test::outputVolumeSupport(*store).at("airplay:ABC"));
    EXPECT_FALSE(test::outputHWMuted(*store).at("airplay:ABC"));
    EXPECT_TRUE(store->isAirPlaySink("airplay:ABC"));
    EXPECT_FALSE(store->isAirPlaySink("phones"));

    // New sinks are fed by every unchained source.
    std::vector<std::string> feeding;
    // A route that does not start at a source is collected as a dash, so an unexpected one would
    // fail the comparison instead of going unnoticed.
    for (const auto& r : store->routes())
        if (r.toUID == "airplay:ABC") feeding.push_back(r.fromSource.value_or("-"));
    EXPECT_THAT(feeding, ElementsAre("mic", "BlackHole 2ch"));

    // The warning depends on the current lists: once the microphone is no longer a sink, it has to
    // disappear by itself.
    store->removeSink("mic");
    EXPECT_EQ(store->warning(), std::nullopt);
}

// Another device behind an output keeps everything that names it through the next rebuild.
TEST_F(GraphStoreSinks, ReplacingTheDeviceBehindASinkKeepsItsCablesGroupRestoreListAndEcho) {
    // The echo reference names the output by uid, just like the route, the link group and the
    // restore list below, so a replacement has to rename all four.
    PatchEndpoint mic = device("mic");
    mic.echoOutputUID = "spk";
    auto store = makeStore(
        PatchConfig{.id = kPatch,
                    .name = "Edit",
                    .sources = {mic},
                    .sinks = {device("spk"), device("spk2")},
                    .routes = {RouteConfig{.fromSource = "mic", .toUID = "spk", .gain = 0.5f},
                               RouteConfig{.fromSource = "mic", .toUID = "phones"}},  // stale: no such sink
                    .routesMigrated = true,
                    .linkGroups = {LinkGroup{.kind = LinkGroup::Kind::sink, .memberUIDs = {"spk", "spk2"}}},
                    .exclusiveRestoreUIDs = std::vector<std::string>{"spk2", "spk"}});
    publishOwnDevice(*store);
    showDevices(*store);

    // The stale route already names phones, so renaming spk would leave two routes from the
    // microphone to the same sink. Only the renamed one with its gain of 0.5 may survive.
    store->replaceSink("spk", "phones");
    EXPECT_THAT(uids(store->sinks()), ElementsAre("phones", "spk2", kOwn));
    ASSERT_EQ(store->routes().size(), 1u);
    EXPECT_EQ(store->routes()[0].toUID, "phones");
    EXPECT_EQ(store->routes()[0].gain, 0.5f);
    EXPECT_THAT(store->linkGroups()[0].memberUIDs, ElementsAre("phones", "spk2"));
    // The new uid takes the old one's position, so the order of the restore list is kept, as is
    // the order of the sinks and of the group.
    EXPECT_THAT(*store->exclusiveRestoreUIDs(), ElementsAre("spk2", "phones"));
    EXPECT_EQ(store->sources()[0].echoOutputUID, "phones");

    start(*store);
    ASSERT_TRUE(store->isRunning());
    EXPECT_EQ(store->routes().size(), 1u);
    // The measured half level confirms the single route: a leftover second route at full gain
    // would make phones louder than this.
    EXPECT_NEAR(level("phones", 0), kSineRMS * 0.5f, 2e-3f);
    EXPECT_LT(level("spk", 0), 1e-4f);
}

TEST_F(GraphStoreSinks, AnAirPlaySinksCardSaysWhetherItsReceiverIsThereAndWhatItDoes) {
    auto store =
        patch({device("mic")}, {PatchEndpoint{.uid = "airplay:ABC", .kind = PatchEndpoint::Kind::airplay}});
    // The state says playing although the receiver has not been resolved. Its absence from the
    // network must win over any state in the status text.
    test::internals(*store).setAirPlayStates({{"airplay:ABC", State::playing}});
    EXPECT_EQ(store->airPlayStatusText("airplay:ABC"), "nicht im Netz");
    // A bare prefix without an id and an ordinary device uid are both answered with false.
    EXPECT_FALSE(store->isAirPlayPresent("airplay:"));
    EXPECT_FALSE(store->isAirPlayPresent("spk"));

    airPlay.resolve("ABC", {"10.0.0.5", 7000});
    EXPECT_TRUE(store->isAirPlayPresent("airplay:ABC"));
    // Once the receiver is present the state decides the text. Having no state yet reads the same
    // as waiting for sound.
    const std::pair<std::optional<State>, const char*> cases[] = {
        {std::nullopt, "wartet auf Ton"},       {State::waitingForSound, "wartet auf Ton"},
        {State::connecting, "verbindet …"},     {State::playing, "spielt"},
        {State::busy, "belegt — Ton pausiert"}, {State::unreachable, "nicht erreichbar"},
    };
    for (const auto& [state, text] : cases) {
        // Each row sets the whole map of states, and the empty map stands for the row without a
        // state.
        test::internals(*store).setAirPlayStates(state ? std::map<std::string, State>{{"airplay:ABC", *state}}
                                      : std::map<std::string, State>{});
        EXPECT_EQ(store->airPlayStatusText("airplay:ABC"), text);
    }
}

TEST_F(GraphStoreSinks, AnAirPlaySinksCardFollowsItsSpeaker) {
    test::FakeRAOPReceiver receiver;
    // The receiver runs locally on a port of its own, and is resolved before the patch starts so
    // that the sink finds it when it begins to play.
    airPlay.resolve("ABC", {"127.0.0.1", receiver.port()});
    auto store = patch({device("mic")}, {device("spk"), PatchEndpoint{.uid = "airplay:ABC", .kind = PatchEndpoint::Kind::airplay}});
    start(*store);
    ASSERT_TRUE(store->isRunning());
    VirtualTime::advance(200ms);
    EXPECT_EQ(store->airPlayStates().at("airplay:ABC"), State::playing);
    EXPECT_EQ(store->airPlayStatusText("airplay:ABC"), "spielt");
    EXPECT_THAT(log.messages(Category::airplay), Contains("Karte airplay:ABC → playing"));
    // The receiver's volume is the card's: 0.5 → −15 dB.
    const auto requests = receiver.requests();
    // The fourth request is read next, so this has to stop the test when fewer have arrived
    // instead of indexing past the end.
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(std::string(requests[3].body.begin(), requests[3].body.end()), "volume: -15.0");

    // Silence at the source, with the patch still running, makes the card return to waiting. The
    // 10.5 seconds are virtual time.
    hardware.setInputSignal("mic", SimulatedSignal::silence());
    VirtualTime::advance(10500ms);
    EXPECT_EQ(store->airPlayStatusText("airplay:ABC"), "wartet auf Ton");
    store->stop();
}

TEST_F(GraphStoreSinks, AnExclusiveOutputSwitchesTheOthersOffWhileItIsThere) {
    auto store =
        patch({device("mic")}, {device("spk"), device("spk2"), device("phones"),
                                PatchEndpoint{.uid = "airplay:ABC", .kind = PatchEndpoint::Kind::airplay}});
    // Switched off by hand before the exclusive output takes over, so it must not enter the
    // restore list and must not be switched on again with the others.
    store->setSinkEnabled("spk2", false);
    log.clear();
    mutations = 0;

    store->setSinkExclusive("phones", true);
    EXPECT_TRUE(endpoint(store->sinks(), "phones").enabled);
    EXPECT_FALSE(endpoint(store->sinks(), "spk").enabled);
    EXPECT_FALSE(endpoint(store->sinks(), "airplay:ABC").enabled);
    EXPECT_TRUE(endpoint(store->sinks(), kOwn).enabled);
    // The list holds just the sinks that this step switched off. spk2 was off already, and the own
    // device is left on, so the log counts 2 outputs.
    EXPECT_THAT(*store->exclusiveRestoreUIDs(), ElementsAre("spk", "airplay:ABC"));
    EXPECT_THAT(log.messages(Category::graph), Contains("Exklusiv[Edit]: phones verbunden — 2 Ausgänge aus"));
    EXPECT_GT(mutations, 0);

    // Active already: a sink switched on meanwhile stays on.
    store->setSinkEnabled("spk2", true);
    // Enforcing again while the exclusive output is still connected must not repeat the switching
    // off, or it would undo what was switched on since.
    test::internals(*store).enforceExclusiveOutputs();
    EXPECT_TRUE(endpoint(store->sinks(), "spk2").enabled);

    // The store learns of the removal through showDevices, so that call has to come before
    // enforcing. The two listed sinks then come on again and the list is dropped, which leaves the
    // next connection to start afresh.
    hardware.removeDevice("phones");
    showDevices(*store);
    test::internals(*store).enforceExclusiveOutputs();
    EXPECT_TRUE(endpoint(store->sinks(), "spk").enabled);
    EXPECT_TRUE(endpoint(store->sinks(), "airplay:ABC").enabled);
    EXPECT_EQ(store->exclusiveRestoreUIDs(), std::nullopt);
    EXPECT_THAT(log.messages(Category::graph), Contains("Exklusiv[Edit]: getrennt — 2 Ausgänge wieder an"));
}

TEST_F(GraphStoreSinks, AHeldRateIsSetBackAndTheRunningPatchRestartsOnIt) {
    auto store = patch();
    start(*store);
    // The rate is changed on the device directly, behind the store's back, so that the hold finds
    // 44100 where it wants 48000.
    ASSERT_TRUE(DeviceSampleRate::set(*hardware.deviceID("spk2"), 44100));
    showDevices(*store);
    log.clear();

    store->setSinkHoldSampleRate("spk2", 48000.0);
    EXPECT_EQ(endpoint(store->sinks(), "spk2").holdSampleRate, 48000.0);
    EXPECT_THAT(log.lines(Category::hw), ElementsAre("info 48-kHz-Halten[spk2]: 44100 → 48000 Hz gesetzt"));
    // Setting the hold corrects the device at once but rebuilds nothing itself. The restart
    // follows from the rate change, after a delay that the next step waits out, and must happen
    // exactly once.
    EXPECT_THAT(rebuildReasons(), IsEmpty());
    VirtualTime::advance(400ms);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Sample-Rate-Wechsel"));

    // A rate the device does not offer is not tried; releasing the hold tries nothing.
    log.clear();
    store->setSinkHoldSampleRate("spk", 96000.0);
    store->setSinkHoldSampleRate("spk", std::nullopt);
    EXPECT_THAT(log.lines(Category::hw), IsEmpty());
    EXPECT_EQ(endpoint(store->sinks(), "spk").holdSampleRate, std::nullopt);
}

// --- Channel pairs -----------------------------------------------------------------------------------------

TEST_F(GraphStoreSinks, APairCountIsLimitedByTheDeviceAndEight) {
    addDevice(outputDevice("quad", 4));
    auto store =
        patch({device("mic")}, {device("spk"), device("quad"),
                                PatchEndpoint{.uid = "airplay:ABC", .kind = PatchEndpoint::Kind::airplay}});
    // A stereo output has room for one pair and the four-channel one for two, so a request of 3
    // becomes 1 on spk and 2 on quad. The own device stops at 8, nothing goes below 1, and an
    // AirPlay sink stays at 1.
    const struct {
        std::string sink;
        int requested, pairs;
    } cases[] = {
        {kOwn, 12, 8}, {kOwn, 0, 1},   {kOwn, -3, 1},  {kOwn, 5, 5},
        {"spk", 3, 1}, {"quad", 3, 2}, {"quad", 1, 1}, {"airplay:ABC", 2, 1},
    };
    // All rows act on one store in turn, so the order matters: the own device ends at 5 pairs,
    // which the check for an unchanged count below relies on.
    for (const auto& c : cases) {
        store->setSinkPairCount(c.sink, c.requested);
        EXPECT_EQ(endpoint(store->sinks(), c.sink).pairCount, c.pairs) << c.sink << " " << c.requested;
    }
    // The count it has, or a uid that names no sink: nothing.
    mutations = 0;
    store->setSinkPairCount(kOwn, 5);
    store->setSinkPairCount("nobody", 2);
    EXPECT_EQ(mutations, 0);
}

// Routes into pairs beyond the count rest, and play again when the count comes back.
TEST_F(GraphStoreSinks, FewerPairsRestTheirRoutesAndKeepTheirSettings) {
    // Every setting of the third pair differs from its default, so losing any of them when the
    // count shrinks would show.
    PatchEndpoint own{.uid = kOwn,
                      .pairCount = 3,
                      .pairGains = {1, 1, 0.5f},
                      .pairNames = {"", "", "Spiel"},
                      .pairMuted = {2}};
    auto store = patch({device("mic")}, {device("spk"), own},
                       {RouteConfig{.fromSource = "mic", .toUID = kOwn, .toPair = 2},
                        RouteConfig{.fromSource = "mic", .toUID = kOwn, .toPair = 1}});
    const auto routes = store->routes();
    store->setSinkPairCount(kOwn, 2);
    EXPECT_EQ(store->routes(), routes);
    // The plan lists one entry per route in the same order. With 2 pairs left, the route into pair
    // 2 rests because its pair is gone, while the one into pair 1 is unaffected.
    const auto plan = Routing::plan(store->document());
    EXPECT_THAT(plan.rests, ElementsAre(Routing::Rest::pairGone, Routing::Rest::none));
    const PatchEndpoint& kept = endpoint(store->sinks(), kOwn);
    EXPECT_THAT(kept.pairGains, ElementsAre(1.0f, 1.0f, 0.5f));
    EXPECT_THAT(kept.pairNames, ElementsAre("", "", "Spiel"));
    EXPECT_THAT(kept.pairMuted, ElementsAre(2));
    // A muted pair beyond the count cannot be unmuted, nor another muted there.
    store->setPairMuted(kOwn, 2, false);
    // With 2 pairs the valid indices are 0 and 1, so both calls are ignored and the mute that was
    // kept for pair 2 remains.
    store->setPairMuted(kOwn, 3, true);
    EXPECT_THAT(endpoint(store->sinks(), kOwn).pairMuted, ElementsAre(2));
}

TEST_F(GraphStoreSinks, PairGainsMutesAndNames) {
    auto store = patch();
    // Storing a gain at index 3 fills the entries before it with unity, so the pairs in between do
    // not change. The index may lie beyond the one pair this speaker has.
    store->setPairGain("spk", 3, 0.7f);
    EXPECT_THAT(endpoint(store->sinks(), "spk").pairGains, ElementsAre(1.0f, 1.0f, 1.0f, 0.7f));
    store->setPairGain("spk", 5, 1.0f);  // unity where there is no entry: nothing stored
    store->setPairGain("spk", -1, 0.5f);
    EXPECT_EQ(endpoint(store->sinks(), "spk").pairGains.size(), 4u);
    // A pair's gain may go up to 2, above the limit of 1 for a mix gain: 2.5 is cut to 2, and NaN
    // becomes 0.
    store->setPairGain("spk", 0, 2.5f);
    store->setPairGain("spk", 1, kNaN);
    EXPECT_EQ(store->pairGain("spk", 0), 2.0f);
    EXPECT_EQ(store->pairGain("spk", 1), 0.0f);
    EXPECT_EQ(store->pairGain("spk", 9), 1.0f);
    // Three of the five calls were edits: 0.7, 2.5 and NaN. The unity without an entry and the
    // negative index must stay silent.
    EXPECT_EQ(sounds.played.size(), 3u);

    auto sinks = store->sinks();
    for (auto& s : sinks)
        if (s.uid == kOwn) s.pairCount = 3, s.pairMuted = {1, 0, 1};
    // A list that is unsorted and names pair 1 twice is put in directly. Unmuting must remove both
    // entries, or the pair would still count as muted.
    test::internals(*store).setSinks(sinks);
    store->setPairMuted(kOwn, 1, false);
    EXPECT_THAT(endpoint(store->sinks(), kOwn).pairMuted, ElementsAre(0));
    store->setPairMuted(kOwn, 2, true);
    // Muting a pair that is muted already must not add a second entry.
    store->setPairMuted(kOwn, 2, true);
    EXPECT_THAT(endpoint(store->sinks(), kOwn).pairMuted, ElementsAre(0, 2));
    EXPECT_TRUE(store->isPairMuted(kOwn, 2));
    EXPECT_FALSE(store->isPairMuted("nobody", 2));

    store->setPairName(kOwn, 1, " Musik ");
    // Names are trimmed at both ends, including a no-break space and a tab. Index 3 lies past the
    // stored names, so the gap is filled with empty ones, which count as having no name.
    store->setPairName(kOwn, 3, "\u00A0Gäste\t");
    EXPECT_EQ(store->pairName(kOwn, 1), "Musik");
    EXPECT_EQ(store->pairName(kOwn, 3), "Gäste");
    EXPECT_THAT(endpoint(store->sinks(), kOwn).pairNames, ElementsAre("", "Musik", "", "Gäste"));
    EXPECT_TRUE(store->hasCustomPairName(kOwn, 1));
    // A name of nothing but spaces is trimmed to empty, which brings back the default. Pair p
    // covers channels 2p+1 and 2p+2, so pair 1 reads 3 & 4.
    store->setPairName(kOwn, 1, "   ");
    EXPECT_EQ(store->pairName(kOwn, 1), "Kanal 3 & 4");
    EXPECT_FALSE(store->hasCustomPairName(kOwn, 1));
    EXPECT_EQ(store->pairName(kOwn, 0), "Kanal 1 & 2");
    EXPECT_EQ(store->pairName(kOwn, 2), "Kanal 5 & 6");
    // The default needs no sink: an unknown uid still gets the name worked out from the index,
    // here 2·7+1 and 2·7+2.
    EXPECT_EQ(store->pairName("nobody", 7), "Kanal 15 & 16");
    EXPECT_FALSE(store->hasCustomPairName("nobody", 0));

    // Built once per process: a language switched in place shows once the names are forgotten.
    Localization::setTable({{"Kanal %lld & %lld", "Channel %lld & %lld"}});
    EXPECT_EQ(store->pairName(kOwn, 0), "Kanal 1 & 2");
    test::GraphStoreInternals::forgetDefaultPairNames();
    EXPECT_EQ(store->pairName(kOwn, 0), "Channel 1 & 2");
    Localization::setTable({});
}

TEST_F(GraphStoreSinks, APairIsFedOnlyByAnAudibleRouteIntoIt) {
    // No chain with this id exists in the patches below, so a route from it has nothing to feed
    // the pair with.
    const UUID chain = UUID::random();
    // The question is always about pair 1 of the own device. A quiet route at 0.01 still counts as
    // feeding it while 0.001 counts as silent. A muted route, one that starts at another pair, one
    // into pair 0 and one into another sink do not count either.
    const struct {
        RouteConfig route;
        bool fed;
    } cases[] = {
        {RouteConfig{.fromSource = "mic", .toUID = kOwn, .toPair = 1}, true},
        {RouteConfig{.fromSource = "mic", .toUID = kOwn, .toPair = 1, .gain = 0.01f}, true},
        {RouteConfig{.fromChain = chain, .toUID = kOwn, .toPair = 1}, false},
        {RouteConfig{.fromSource = "mic", .toUID = kOwn, .toPair = 1, .gain = 0.001f}, false},
        {RouteConfig{.fromSource = "mic", .toUID = kOwn, .toPair = 1, .muted = true}, false},
        {RouteConfig{.fromPair = 0, .toUID = kOwn, .toPair = 1}, false},
        {RouteConfig{.fromSource = "mic", .toUID = kOwn, .toPair = 0}, false},
        {RouteConfig{.fromSource = "mic", .toUID = "spk", .toPair = 1}, false},
    };
    for (const auto& c : cases) {
        // The own device is given 2 pairs so that pair 1 exists; otherwise every row could read as
        // not fed for the wrong reason.
        auto store = patch({device("mic")}, {device("spk"), PatchEndpoint{.uid = kOwn, .pairCount = 2}}, {c.route});
        EXPECT_EQ(store->pairIsFed(1), c.fed)
            << c.route.gain << " " << c.route.toUID << " " << c.route.toPair;
    }
}

// A lane is a pair of the own device; what reaches it goes on to the outputs that monitor it.
TEST_F(GraphStoreSinks, PairGainsAndMutesActOnTheirPairsChannels) {
    addDevice(outputDevice("quad", 4));
    PatchEndpoint own{.uid = kOwn, .pairCount = 2};
    PatchEndpoint quad = device("quad");
    quad.pairCount = 2;
    // The speaker hears the microphone only by way of the own device's pair 1, while quad gets it
    // directly. A change to the own pair therefore shows on spk and must leave quad alone.
    auto store = patch({device("mic")}, {device("spk"), quad, own},
                       {RouteConfig{.fromSource = "mic", .toUID = kOwn, .toPair = 1},
                        RouteConfig{.fromPair = 1, .toUID = "spk"},
                        RouteConfig{.fromSource = "mic", .toUID = "quad", .toPair = 1}});
    start(*store);
    ASSERT_TRUE(store->isRunning());
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
    // Pair 1 is made of channels 2 and 3 counted from 0. Channel 0 belongs to pair 0, which no
    // route feeds, so it has to be silent.
    EXPECT_NEAR(level("quad", 2), kSineRMS, 2e-3f);
    EXPECT_LT(level("quad", 0), 1e-4f);

    store->setPairGain(kOwn, 1, 0.5f);
    store->setPairGain("quad", 1, 0.25f);
    // Pair 0 is set to 0 while pair 1 is playing, so a gain applied to the wrong pair would
    // silence channels 2 and 3.
    store->setPairGain("quad", 0, 0.0f);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS * 0.5f, 2e-3f);
    EXPECT_NEAR(level("spk", 1), kSineRMS * 0.5f, 2e-3f);
    EXPECT_NEAR(level("quad", 2), kSineRMS * 0.25f, 2e-3f);
    EXPECT_NEAR(level("quad", 3), kSineRMS * 0.25f, 2e-3f);

    store->setPairMuted(kOwn, 1, true);
    store->setPairMuted("quad", 1, true);
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spk", 0), 1e-4f);
    EXPECT_LT(level("quad", 2), 1e-4f);
    // A mute leaves the pair's gain in place, so unmuting returns to 0.5 and not to full level.
    store->setPairMuted(kOwn, 1, false);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS * 0.5f, 2e-3f);
}

}  // namespace
}  // namespace fw
