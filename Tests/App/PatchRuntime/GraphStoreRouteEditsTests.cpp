// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <limits>
#include <numbers>

#include "App/Support/GraphStoreFixture.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using Sound = AppSoundFeedback::Event;

// Checks the edits a GraphStore makes to routes, sources and sinks, and the warnings and hardware
// controls it derives from its devices. Most tests need no running audio: they apply one operation
// to a small patch and look at the stored result, the sounds played and the number of mutations
// reported. Others plug in simulated devices, publish the patch's own device, start the patch, let
// virtual time pass after each change and measure the level at the speaker. The counter and the
// recorded sounds add up over a test, so they are cleared wherever one step is to be judged alone.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000002");
// The text of kPatch behind "FW-". The two constants have to change together, or the sink with
// this UID no longer stands for the patch's own device.
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000002";

class GraphStoreRouteEdits : public test::GraphStoreTest {
protected:
    /// Three grouped sources a, b, c, a fourth source d, and one speaker.
    std::unique_ptr<GraphStore> groupedStore(std::vector<RouteConfig> routes = {}) {
        // Marked as migrated so that a test starts from exactly the routes it passes in. The
        // fourth source, d, is left out of the link group on purpose, as the counterexample to
        // everything done for a, b and c.
        auto store = makeStore(PatchConfig{
            .id = kPatch,
            .name = "Gruppen",
            .sources = {device("a"), device("b"), device("c"), device("d")},
            .sinks = {device("spk"), device(kOwn)},
            .routes = std::move(routes),
            .routesMigrated = true,
            .linkGroups = {LinkGroup{.name = "Mics", .kind = LinkGroup::Kind::source, .memberUIDs = {"a", "b", "c"}}}});
        // Set after construction, so building the store is not counted. Every store made in one
        // test adds to the same counter.
        store->setOnMutation([this] { ++mutations; });
        return store;
    }

    // Sorted because the tests ask which origins reach a target, not in what order. Duplicates
    // stay in the list, so a route added twice would be noticed. Routes without a source appear as
    // "-".
    static std::vector<std::string> routeOrigins(const GraphStore& store, const std::string& to) {
        std::vector<std::string> origins;
        for (const auto& r : store.routes())
            if (r.toUID == to) origins.push_back(r.fromSource.value_or("-"));
        std::sort(origins.begin(), origins.end());
        return origins;
    }

    int mutations = 0;
};

TEST_F(GraphStoreRouteEdits, EnsureRouteAddsTheMissingRoutesOfEveryGroupMemberOnce) {
    // One member already has its cable, with a gain of its own. Asking for a's route must add a
    // and c and leave b with a single route.
    auto store = groupedStore({RouteConfig{.fromSource = "b", .toUID = "spk", .gain = 0.5f}});
    store->ensureRoute(std::string("a"), std::nullopt, std::nullopt, "spk", 0);
    EXPECT_THAT(routeOrigins(*store, "spk"), ElementsAre("a", "b", "c"));
    // Two routes were added, but it was one action of the user: one sound, one mutation.
    EXPECT_THAT(sounds.played, ElementsAre(Sound::cableConnected));
    EXPECT_EQ(mutations, 1);

    // Again, or with no origin at all: nothing changes, nothing sounds.
    store->ensureRoute(std::string("c"), std::nullopt, std::nullopt, "spk", 0);
    store->ensureRoute(std::nullopt, std::nullopt, std::nullopt, "spk", 0);
    EXPECT_EQ(store->routes().size(), 3u);
    EXPECT_EQ(sounds.played.size(), 1u);
    EXPECT_EQ(mutations, 1);

    // Another pair is another cable; a source outside the group gets its own only.
    store->ensureRoute(std::string("d"), std::nullopt, std::nullopt, "spk", 1);
    // Three routes became four. Had d been treated as a member of the group, a, b and c would have
    // gained a route on the second pair as well.
    EXPECT_EQ(store->routes().size(), 4u);
}

TEST_F(GraphStoreRouteEdits, ARemovedSourceRouteTakesTheSameCableOfEveryMemberWhateverItsGain) {
    auto store = groupedStore({RouteConfig{.fromSource = "a", .toUID = "spk"},
                               RouteConfig{.fromSource = "b", .toUID = "spk", .gain = 0.5f, .muted = true},
                               RouteConfig{.fromSource = "c", .toUID = "spk", .toPair = 1},
                               RouteConfig{.fromSource = "d", .toUID = "spk"},
                               RouteConfig{.fromSource = "b", .toUID = kOwn}});
    const auto& routes = store->routes();
    std::vector<bool> removed;
    // The document is asked about every route, including the removed one itself, which has to
    // answer true.
    for (const auto& r : routes) removed.push_back(store->document().removedWith(routes[0], r));
    // Route by route: a is the one removed; b goes with it despite its gain and mute; c stays
    // because it feeds another pair; d stays because it is outside the group; and b's second route
    // stays because it leads to another target.
    EXPECT_THAT(removed, ElementsAre(true, true, false, false, false));

    // A chain route goes alone, even when a source route has the same target.
    const RouteConfig chain{.fromChain = UUID::random(), .toUID = "spk"};
    // Asked in both directions, because the rule must hold whichever of the two routes is the one
    // being removed.
    EXPECT_FALSE(store->document().removedWith(chain, routes[0]));
    EXPECT_FALSE(store->document().removedWith(routes[0], chain));
}

TEST_F(GraphStoreRouteEdits, OnlyRoutesNobodyEditedCountAsUntouched) {
    EXPECT_TRUE(PatchDocument::isUntouched(RouteConfig{.toUID = "x"}));
    // There is no tolerance around unity: a gain of 0.999 already counts as edited.
    EXPECT_FALSE(PatchDocument::isUntouched(RouteConfig{.toUID = "x", .gain = 0.999f}));
    EXPECT_FALSE(PatchDocument::isUntouched(RouteConfig{.toUID = "x", .toChannel = "left"}));
    EXPECT_FALSE(PatchDocument::isUntouched(RouteConfig{.fromChannel = "right", .toUID = "x"}));
    EXPECT_FALSE(PatchDocument::isUntouched(RouteConfig{.toUID = "x", .muted = true}));
}

TEST_F(GraphStoreRouteEdits, ChannelCyclesOfRoutesAndSources) {
    auto store = groupedStore({RouteConfig{.fromSource = "a", .fromChannel = "right", .toUID = "spk", .toChannel = "left"},
                               RouteConfig{.fromSource = "a", .fromChannel = "mono", .toUID = kOwn}});
    // The cycle turns the origin's channel only. "right" goes on to "both" while the target stays
    // at "left", and "mono" also leads to "both".
    store->cycleRouteChannels(store->routes()[0].id);
    store->cycleRouteChannels(store->routes()[1].id);
    EXPECT_EQ(store->routes()[0].fromChannel, "both");
    EXPECT_EQ(store->routes()[0].toChannel, "left");
    EXPECT_EQ(store->routes()[1].fromChannel, "both");

    struct Case {
        float gainL, gainR;
        float wantL, wantR;
        bool split;
    };
    // The cycle runs from both sides to left to right and back to both, carrying the gain along:
    // 1.2/0.8 becomes 1.2/0, 0.7/0 becomes 0/0.7, and 0/0.7 becomes 0.7/0.7. With both sides at
    // zero there is no gain to carry, so both are set to 0.05. The volume counts as split while
    // just one side is open.
    for (const Case c : {Case{0, 0, 0.05f, 0.05f, false}, Case{1.2f, 0.8f, 1.2f, 0, true},
                         Case{0.7f, 0, 0, 0.7f, true}, Case{0, 0.7f, 0.7f, 0.7f, false}}) {
        auto sources = store->sources();
        sources[3].gainL = c.gainL, sources[3].gainR = c.gainR;
        // Written straight into the store, so each case starts from its exact gains and not from
        // what the previous cycle left behind.
        test::internals(*store).setSources(sources);
        store->cycleSourceChannels("d");
        const auto& d = store->sources()[3];
        EXPECT_FLOAT_EQ(d.gainL, c.wantL) << c.gainL << "/" << c.gainR;
        EXPECT_FLOAT_EQ(d.gainR, c.wantR) << c.gainL << "/" << c.gainR;
        EXPECT_EQ(d.splitVolume, c.split) << c.gainL << "/" << c.gainR;
    }
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(GraphStoreRouteEdits, MovingEndpointsKeepsTheRestInOrder) {
    auto store = groupedStore();
    const auto uids = [](const std::vector<PatchEndpoint>& list) {
        std::vector<std::string> result;
        for (const auto& e : list) result.push_back(e.uid);
        return result;
    };
    // A target position past the end means the last place: a moves from the front to the back.
    store->moveSource(0, 99);
    EXPECT_THAT(uids(store->sources()), ElementsAre("b", "c", "d", "a"));
    // There are four sources, so index 5 names none of them. Neither this nor the move onto its
    // own place in the next line may change the order or count as a mutation.
    store->moveSource(5, 0);
    store->moveSource(2, 2);
    EXPECT_THAT(uids(store->sources()), ElementsAre("b", "c", "d", "a"));
    EXPECT_EQ(mutations, 1);

    // The sink goes in front of the one named. When the named sink does not exist, as with
    // "nowhere", it goes to the end.
    store->moveSink(kOwn, std::string("spk"));
    EXPECT_THAT(uids(store->sinks()), ElementsAre(kOwn, "spk"));
    store->moveSink(kOwn, std::string("nowhere"));
    EXPECT_THAT(uids(store->sinks()), ElementsAre("spk", kOwn));
}

// Plugging on a running patch: a source card changes the gains live, an output card rebuilds.
TEST_F(GraphStoreRouteEdits, UnpluggingASourceIsLiveAndUnpluggingAnOutputRebuilds) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    auto store = makeStore(PatchConfig{.id = kPatch, .name = "Live", .sources = {device("mic")},
                                       .sinks = {device("spk")}});
    publishOwnDevice(*store);
    showDevices(*store);
    start(*store);
    ASSERT_TRUE(store->isRunning());
    EXPECT_GT(level("spk", 0), 0.3f);
    // Kept to compare later: the same pointer after an edit means that the running engine was not
    // replaced.
    const PatchEngine* engine = store->engine();

    // Drops the messages logged while starting, so that a rebuild found below can only come from
    // the edits that follow.
    log.clear();
    store->setSourceConnected("mic", false);
    // Gives the change of gain time to take effect in the running audio before the level is
    // measured.
    VirtualTime::advance(std::chrono::milliseconds(200));
    EXPECT_EQ(store->engine(), engine);
    EXPECT_LT(level("spk", 0), 1e-4f);
    EXPECT_THAT(sounds.played.back(), Sound::cableDisconnected);

    store->setSourceConnected("mic", true);
    VirtualTime::advance(std::chrono::milliseconds(200));
    EXPECT_GT(level("spk", 0), 0.3f);
    store->setSinkConnected("spk", false);
    const auto graph = log.messages(FWLog::Category::graph);
    EXPECT_TRUE(std::any_of(graph.begin(), graph.end(),
                            [](const std::string& m) { return m == "rebuild[Live] ← Routen-Mutation"; }));
}

TEST_F(GraphStoreRouteEdits, TheWarningNamesExcludedSourcesThenMixedRatesThenAUniformRateOff48k) {
    auto mic = inputDevice("mic");
    mic.name = "Studio-Mikro";
    // The speaker runs at 48000 Hz, so this rate alone makes the two unequal.
    mic.sampleRate = 44100;
    addDevice(mic);
    const AudioObjectID spk = addDevice(outputDevice("spk"));
    auto store = makeStore(PatchConfig{.id = kPatch, .name = "Raten", .sources = {device("mic")},
                                       .sinks = {device("spk")}});
    showDevices(*store);

    test::internals(*store).updateWarning();
    EXPECT_EQ(store->warning(), "Sample-Raten ungleich — Studio-Mikro: 44100 Hz vs. spk: 48000 Hz. Kann "
                                "Stille/Knacken geben.");
    EXPECT_EQ(store->sampleRateFixTarget(), 48000.0);

    ASSERT_TRUE(DeviceSampleRate::set(spk, 44100));
    // The store has to be shown the devices again after the change of rate, before the warning is
    // worked out anew.
    showDevices(*store);
    test::internals(*store).updateWarning();
    EXPECT_EQ(store->warning(), "Geräte laufen einheitlich auf 44100 Hz — Ferrowave verarbeitet intern 48 kHz "
                                "und resampelt permanent. Besser: alle auf 48 kHz.");
    EXPECT_EQ(store->sampleRateFixTarget(), 48000.0);

    // The rates are still uniformly at 44100 Hz here, so this also shows that excluded sources
    // take precedence over the rate warning. "gone" has no device to take a name from and is
    // listed by its UID. With this warning up there is no rate to offer as a remedy.
    test::internals(*store).setExcludedSourceUIDs({"mic", "gone"});
    test::internals(*store).updateWarning();
    EXPECT_EQ(store->warning(), "Studio-Mikro, gone: liefert kein Signal und blockiert den Patch — vorübergehend "
                                "ausgeschlossen (Neustart versucht es erneut).");
    EXPECT_EQ(store->sampleRateFixTarget(), std::nullopt);
}

TEST_F(GraphStoreRouteEdits, HardwareControlsAreReadFromTheDevices) {
    auto mic = inputDevice("mic");
    mic.inputVolume = SimulatedDeviceSpec::masterVolume(0.25f);
    // A mute control that exists and is switched on: support and state are stored separately and
    // both have to be true.
    mic.inputMute = SimulatedControl{.value = 1};
    addDevice(mic);
    auto spk = outputDevice("spk");
    spk.outputVolume = SimulatedDeviceSpec::masterVolume(0.0001f);
    addDevice(spk);
    auto store = makeStore(PatchConfig{.id = kPatch, .name = "Regler", .sources = {device("mic")},
                                       .sinks = {device("spk")}});
    showDevices(*store);
    test::internals(*store).refreshInputControls();
    test::internals(*store).refreshOutputVolumes();
    EXPECT_FLOAT_EQ(test::inputHWVolumes(*store).at("mic"), 0.25f);
    EXPECT_TRUE(test::inputVolumeSupport(*store).at("mic"));
    EXPECT_TRUE(test::inputHWMuteSupport(*store).at("mic"));
    EXPECT_TRUE(test::inputHWMuted(*store).at("mic"));
    // The lookup by at() throws for an unknown key, so this also demands an entry for a device
    // without the feature, not merely the absence of a true one.
    EXPECT_FALSE(test::inputPlayThruSupport(*store).at("mic"));
    EXPECT_TRUE(test::outputVolumeSupport(*store).at("spk"));
    EXPECT_TRUE(test::outputHWMuted(*store).at("spk"));  // 0.0001 counts as muted
}

// --- Gains, mutes and removal of single routes ---------------------------------------------------------

TEST_F(GraphStoreRouteEdits, ARouteGainStaysWithinItsRangeAndAnUnchangedOneDoesNothing) {
    auto store = groupedStore({RouteConfig{.fromSource = "d", .toUID = "spk"}});
    const UUID id = store->routes()[0].id;
    // The cases build on each other, since all of them act on the same route. 2.5 is held at 2,
    // NaN is stored as 0, and -1 is then limited to 0, which is already stored and so counts as no
    // change. The second 0.5 is likewise no change.
    const struct {
        float gain;
        float stored;
        bool changes;
    } cases[] = {{2.5f, 2, true}, {kNaN, 0, true}, {-1, 0, false}, {0.5f, 0.5f, true}, {0.5f, 0.5f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gain);
        // Sounds and mutations are cleared for each case, but the route's gain is deliberately
        // carried over.
        sounds.played.clear();
        mutations = 0;
        store->setRouteGain(id, c.gain);
        EXPECT_FLOAT_EQ(store->routes()[0].gain, c.stored);
        EXPECT_EQ(sounds.played, c.changes ? std::vector{Sound::volumeChanged} : std::vector<Sound>{});
        EXPECT_EQ(mutations, c.changes ? 1 : 0);
    }

    // A route that is not there, or a mute that is already set: nothing at all.
    store->setRouteGain(UUID::random(), 1);
    store->setRouteMuted(UUID::random(), true);
    store->setRouteMuted(id, false);
    // Still zero from the last case, which changed nothing, so any mutation here would come from
    // the three calls above.
    EXPECT_EQ(mutations, 0);
    store->setRouteMuted(id, true);
    EXPECT_TRUE(store->routes()[0].muted);
    EXPECT_EQ(mutations, 1);
    // Setting a mute is stored and reported as a mutation, but unlike a change of gain it makes no
    // sound.
    EXPECT_EQ(sounds.played.size(), 0u);
}

// A fader moves in positions: the cube root of the gain below unity, the gain itself above.
TEST_F(GraphStoreRouteEdits, AdjustingARouteMovesItsGainAlongTheFaderTaper) {
    auto store = groupedStore({RouteConfig{.fromSource = "d", .toUID = "spk"}});
    // A gain of 0.125 sits at position 0.5; plus 0.1 gives 0.6, and 0.6 cubed is 0.216. From 0.9
    // the position is 0.96549; plus 0.2 it passes unity, where the position is the gain itself:
    // 1.16549. Results are held between 0 and 2. A negative or NaN gain starts from position 0, so
    // 0.5 more gives 0.125, and a NaN delta ends at 0.
    const struct {
        float gain;
        float delta;
        bool linear;
        float result;
    } cases[] = {
        {0.125f, 0.1f, false, 0.216f},    {1.0f, -0.1f, false, 0.729f}, {0.9f, 0.2f, false, 1.16549f},
        {1.5f, 0.2f, false, 1.7f},        {2.0f, 0.5f, false, 2.0f},    {0.5f, 0.1f, true, 0.6f},
        {-0.3f, 0.5f, false, 0.125f},     {kNaN, 0.5f, false, 0.125f},  {0.125f, -1.0f, false, 0.0f},
        {1.0f, kNaN, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gain << " + " << c.delta << (c.linear ? " linear" : ""));
        // Set for every case, also when false: the setting outlives an iteration, and the linear
        // case would otherwise change the ones after it.
        UserDefaults::standard().set("gainTaperLinear", PlistValue(c.linear));
        auto routes = store->routes();
        routes[0].gain = c.gain;  // as a file may hold it, past the operations' clamp
        test::internals(*store).setRoutes(routes);
        store->adjustRouteGain(store->routes()[0].id, c.delta);
        // Compared with a tolerance, because the way through cube root and cube is not exact in
        // float.
        EXPECT_NEAR(store->routes()[0].gain, c.result, 1e-5f);
    }
}

TEST_F(GraphStoreRouteEdits, UpdatingARouteStoresTheGivenFieldsAndAlwaysCommits) {
    // Pair 1 and gain 0.5 differ from the defaults, so a field that is wrongly reset shows up in
    // the comparison.
    const RouteConfig base{.fromSource = "d", .toUID = "spk", .toPair = 1, .gain = 0.5f};
    constexpr auto user = RouteConfig::Maker::user;
    const struct {
        const char* what;
        // An empty optional means that the field is not given and has to keep its value.
        std::optional<std::string> fromChannel, toChannel;
        std::optional<float> gain;
        std::optional<int> toPair;
        // The whole route is compared. Each expected value is a copy of base, so it carries the
        // same ID, and any field changed by accident fails the case.
        RouteConfig expected;
    } cases[] = {
        // A route the user changed is the user's; one left as it was stays whoever's it was.
        {"a negative pair", {}, {}, {}, -3, [&] { auto r = base; r.toPair = 0, r.madeBy = user; return r; }()},
        {"a gain past the range", {}, {}, 7.0f, {}, [&] { auto r = base; r.gain = 2, r.madeBy = user; return r; }()},
        {"one channel", {}, "left", {}, {}, [&] { auto r = base; r.toChannel = "left", r.madeBy = user; return r; }()},
        {"words are not checked", "mono", "right", kNaN, 2, [&] {
             // The channel words are stored unchecked, but the numbers are still put in order: the
             // NaN gain becomes 0.
             auto r = base;
             r.fromChannel = "mono", r.toChannel = "right", r.gain = 0, r.toPair = 2, r.madeBy = user;
             return r;
         }()},
        {"nothing given", {}, {}, {}, {}, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each case, so every update starts from the same base route.
        auto store = groupedStore({base});
        store->updateRoute(base.id, c.fromChannel, c.toChannel, c.gain, c.toPair);
        EXPECT_EQ(store->routes()[0], c.expected);
        // Also holds for the case in which nothing is given: the route stays equal to base, yet
        // the update is reported once.
        EXPECT_EQ(mutations, 1);
        mutations = 0;
    }
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(GraphStoreRouteEdits, RemovingASourceRouteTakesItsGroupsCablesAChainRouteGoesAlone) {
    const UUID chain = UUID::random();
    // Around the first route, the others each vary something. The second differs in channel, gain
    // and mute, which do not matter. The third has another target pair, and the fourth names
    // source pair 0 where the first names none, so both count as other cables. The fifth is
    // outside the group, the sixth has another target, and the last two are identical chain
    // routes.
    const std::vector<RouteConfig> routes{
        RouteConfig{.fromSource = "a", .toUID = "spk"},
        RouteConfig{.fromSource = "b", .fromChannel = "left", .toUID = "spk", .gain = 0.5f, .muted = true},
        RouteConfig{.fromSource = "c", .toUID = "spk", .toPair = 1},
        RouteConfig{.fromSource = "c", .fromPair = 0, .toUID = "spk"},
        RouteConfig{.fromSource = "d", .toUID = "spk"},
        RouteConfig{.fromSource = "b", .toUID = kOwn},
        RouteConfig{.fromChain = chain, .toUID = "spk"},
        RouteConfig{.fromChain = chain, .toUID = "spk"},
    };
    const auto remaining = [](const GraphStore& store) {
        std::vector<UUID> ids;
        for (const auto& r : store.routes()) ids.push_back(r.id);
        return ids;
    };

    auto store = groupedStore(routes);
    store->removeRoute(routes[0].id);
    EXPECT_THAT(remaining(*store),
                ElementsAre(routes[2].id, routes[3].id, routes[4].id, routes[5].id, routes[6].id, routes[7].id));
    // Two cables went, but one was pulled: a single sound and a single mutation.
    EXPECT_THAT(sounds.played, ElementsAre(Sound::cableDisconnected));
    EXPECT_EQ(mutations, 1);

    // The route after it has the same chain and target and must survive, so a chain route is
    // removed by its ID and not by its ends.
    store->removeRoute(routes[6].id);
    EXPECT_THAT(remaining(*store), ElementsAre(routes[2].id, routes[3].id, routes[4].id, routes[5].id, routes[7].id));
    store->removeRoute(UUID::random());
    // Two after two successful removals: the unknown ID added neither a sound nor a mutation.
    EXPECT_EQ(sounds.played.size(), 2u);
    EXPECT_EQ(mutations, 2);
}

// What the listener hears: the taper on a running patch, and a cable pulled for a whole group.
TEST_F(GraphStoreRouteEdits, OnARunningPatchTheTaperIsHeardAndAPulledCableSilencesTheGroup) {
    addDevice(inputDevice("micA"));
    addDevice(inputDevice("micB"));
    addDevice(outputDevice("spk"));
    // Only micA carries a signal at first, so the level at the speaker follows its route alone
    // until micB is switched on further down.
    hardware.setInputSignal("micA", SimulatedSignal::sine(1000, 0.5f));
    const RouteConfig fromA{.fromSource = "micA", .toUID = "spk"};
    const RouteConfig fromB{.fromSource = "micB", .toUID = "spk"};
    auto store = makeStore(PatchConfig{
        .id = kPatch,
        .name = "Live",
        .sources = {device("micA"), device("micB")},
        .sinks = {device("spk")},
        .routes = {fromA, fromB},
        .linkGroups = {LinkGroup{.kind = LinkGroup::Kind::source, .memberUIDs = {"micA", "micB"}}}});
    publishOwnDevice(*store);
    showDevices(*store);
    start(*store);
    ASSERT_TRUE(store->isRunning());
    // At unity gain the sine arrives at its full RMS value, the reference for the levels that
    // follow.
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);

    store->adjustRouteGain(fromA.id, -0.5f);  // position 1 → 0.5: gain 0.125
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS * 0.125f, 1e-3f);
    store->setRouteMuted(fromA.id, true);
    VirtualTime::advance(200ms);
    // Silence proves the mute of this one route: the other is still open, but its microphone has
    // no signal yet.
    EXPECT_LT(level("spk", 0), 1e-5f);
    store->setRouteMuted(fromA.id, false);
    store->setRouteGain(fromA.id, 1);
    // A different frequency from micA's, so the two sines add in power and not in amplitude: two
    // equal levels together give the square root of 2 times one of them.
    hardware.setInputSignal("micB", SimulatedSignal::sine(1500, 0.5f));
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS * std::numbers::sqrt2_v<float>, 3e-3f);

    const PatchEngine* engine = store->engine();
    // Named is micB's cable, but micA belongs to the same group and has the same target, so both
    // routes go and the speaker falls silent.
    store->removeRoute(fromB.id);
    VirtualTime::advance(200ms);
    EXPECT_TRUE(store->routes().empty());
    EXPECT_LT(level("spk", 0), 1e-5f);
    EXPECT_EQ(store->engine(), engine);  // live, without a rebuild
}

}  // namespace
}  // namespace fw
