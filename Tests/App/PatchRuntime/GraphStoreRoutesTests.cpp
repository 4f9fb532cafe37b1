// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>

#include "App/Support/GraphStoreFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using C = MatrixRoute::Channel;

// kOwn is "FW-" followed by kPatch in text form, and the tests below treat that UID as the patch's
// own device. The two literals must therefore change together, or the sink named kOwn stops being
// the device of this patch.
const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000001");
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000001";
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C1");
// Stands for a damaged gain, amount or target. NaN fails every ordered comparison, so a plain
// range check can let it through; the cases below expect a defined value in its place.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Builds a route from the one chain of the fixture. Fields not passed keep the defaults of
// RouteConfig, which join left to left and right to right, so chainRoute("spkA") resolves to two
// crosspoints at gain 1.
RouteConfig chainRoute(std::string to, int pair = 0, float gain = 1.0f) {
    return RouteConfig{.fromChain = kChain, .toUID = std::move(to), .toPair = pair, .gain = gain};
}

// A running patch: micA plays directly (bus 1), micB through the chain (bus 0); outputs spkA (one
// pair), spkB (two pairs) and the own device (two pairs), in that order.
class GraphStoreMix : public test::GraphStoreTest {
protected:
    // The order matters: the devices are added before the patch refers to them, and start comes
    // last because it rebuilds the engine, which fixes the bus and output indices the tests
    // expect. Only micA carries a signal, so any level measured at an output comes from it.
    GraphStoreMix() {
        addDevice(inputDevice("micA"));
        addDevice(inputDevice("micB"));
        addDevice(outputDevice("spkA", 2));
        addDevice(outputDevice("spkB", 4));
        hardware.setInputSignal("micA", SimulatedSignal::sine(1000, 0.5f));
        PatchEndpoint micB = device("micB");
        // Putting micB on the chain takes its direct bus away. The chain then holds bus 0 and micA
        // gets bus 1.
        micB.chainID = kChain;
        PatchEndpoint spkB = device("spkB");
        spkB.pairCount = 2;
        PatchEndpoint own = device(kOwn);
        own.pairCount = 2;
        store = makeStore(PatchConfig{.id = kPatch,
                                      .name = "Mix",
                                      .sources = {device("micA"), micB},
                                      .sinks = {device("spkA"), spkB, own},
                                      .chains = {PatchConfig::Chain{.id = kChain}},
                                      .routesMigrated = true});
        publishOwnDevice(*store);
        showDevices(*store);
        start(*store);
        // Taken after start, so restoreBaseline puts back the lists as the running store holds
        // them, not as the config spelled them.
        baseSinks = store->sinks();
        baseChains = store->chains();
    }

    // Undoes what a table case may have changed, so that cases don't add up. Sources and routes
    // are not covered: a test that edits sources has to restore them itself, and the route tables
    // set fresh routes for each case.
    void restoreBaseline() {
        test::internals(*store).setSinks(baseSinks);
        test::internals(*store).setChains(baseChains);
        test::internals(*store).setLinkGroups({});
        test::internals(*store).setOutputHWMuted({});
        test::internals(*store).setInputHWMuted({});
    }

    // Edits a copy of the list and hands the whole list back through the setter, so the store sees
    // one assignment. A UID that matches nothing assigns the list unchanged. The engine is not
    // rebuilt here, so output indices stay as they were.
    void editSink(const std::string& uid, const std::function<void(PatchEndpoint&)>& edit) {
        auto sinks = store->sinks();
        for (auto& s : sinks)
            if (s.uid == uid) edit(s);
        test::internals(*store).setSinks(std::move(sinks));
    }

    // The same copy, edit and assign for sources. The bus indices from the last rebuild stay in
    // force.
    void editSource(const std::string& uid, const std::function<void(PatchEndpoint&)>& edit) {
        auto sources = store->sources();
        for (auto& s : sources)
            if (s.uid == uid) edit(s);
        test::internals(*store).setSources(std::move(sources));
    }

    std::unique_ptr<GraphStore> store;
    std::vector<PatchEndpoint> baseSinks;
    std::vector<FilterChain> baseChains;
};

TEST_F(GraphStoreMix, TheLastRebuildGaveTheIndexMaps) {
    ASSERT_TRUE(store->isRunning());
    // The position in this list is the target index of a MatrixRoute: 0 is spkA, 1 is spkB and 2
    // is the own device. The expectations further down rely on these numbers.
    EXPECT_THAT(test::internals(*store).engineMatrixSinkUIDs(), ElementsAre("spkA", "spkB", kOwn));
    // Counted in channels, not pairs: spkB and the own device have two pairs each, hence 4.
    EXPECT_THAT(test::internals(*store).engineMatrixChannelCounts(), ElementsAre(2, 4, 4));
    // micB is absent because it plays through the chain. A source missing from this map has no bus
    // of its own to route from.
    EXPECT_EQ(test::internals(*store).engineDirectBuses(), (std::map<std::string, int>{{"micA", 1}}));
    const auto uids = [](const std::vector<AudioDevice>& devices) {
        std::vector<std::string> result;
        for (const auto& d : devices) result.push_back(d.uid);
        return result;
    };
    EXPECT_THAT(uids(test::internals(*store).activeSources()), ElementsAre("micA", "micB"));
    EXPECT_THAT(uids(test::internals(*store).outputDevices()), ElementsAre("spkA", "spkB", kOwn));
}

TEST_F(GraphStoreMix, ChannelModesGiveTheirCrosspointsWithTheTargetsChannelGains) {
    // Unequal channel gains show which side the gain belongs to. With "both" to "left", the right
    // source channel lands on the left output and keeps 1.0, because the gain follows the target
    // channel and not the source channel.
    editSink("spkA", [](PatchEndpoint& s) { s.gainR = 0.5f; });
    using Pairs = std::vector<std::pair<C, C>>;
    // The last row holds an empty mode and "Left" with a capital: neither is a known mode, and
    // both count as "both". The crosspoints are listed in the order they are resolved in, since
    // the comparison below is ordered.
    const struct {
        const char* from;
        const char* to;
        Pairs crosspoints;
    } cases[] = {
        {"both", "both", {{C::left, C::left}, {C::right, C::right}}},
        {"both", "left", {{C::left, C::left}, {C::right, C::left}}},
        {"both", "right", {{C::left, C::right}, {C::right, C::right}}},
        {"left", "both", {{C::left, C::left}, {C::left, C::right}}},
        {"left", "left", {{C::left, C::left}}},
        {"left", "right", {{C::left, C::right}}},
        {"right", "both", {{C::right, C::left}, {C::right, C::right}}},
        {"right", "left", {{C::right, C::left}}},
        {"right", "right", {{C::right, C::right}}},
        {"", "Left", {{C::left, C::left}, {C::right, C::right}}},
    };
    for (const auto& c : cases) {
        RouteConfig route = chainRoute("spkA");
        route.fromChannel = c.from;
        route.toChannel = c.to;
        test::internals(*store).setRoutes({route});
        std::vector<MatrixRoute> expected;
        // The fields are bus, source channel, target index, target pair, target channel and gain.
        // Bus 0 is the chain, target 0 is spkA and pair 0 its only pair.
        for (const auto& [from, to] : c.crosspoints)
            expected.push_back({0, from, 0, 0, to, to == C::left ? 1.0f : 0.5f});
        EXPECT_EQ(test::internals(*store).resolveRoutes(), expected) << c.from << " → " << c.to;
    }
}

TEST_F(GraphStoreMix, EveryFactorMultipliesAndAGateZeroesTheGainButKeepsTheCrosspoint) {
    const auto setChainGain = [this](float gain) {
        auto chains = store->chains();
        chains[0].gain = gain;
        test::internals(*store).setChains(std::move(chains));
    };
    const auto sinkGroup = [this](bool muted, float gain) {
        // The kind has to be given for an output group; the groups in the source tests below leave
        // it out.
        test::internals(*store).setLinkGroups(
            {LinkGroup{.kind = LinkGroup::Kind::sink, .memberUIDs = {"spkA"}, .gain = gain, .muted = muted}});
    };
    // Gains multiply per target channel. In the first row the left side is 0.5 × 2 × 1 = 1.0 and
    // the right side 0.5 × 2 × 0.5 = 0.5. A negative or non-finite factor counts as 0, infinity
    // included, so it silences the route and is not capped at some maximum. A negative channel
    // gain silences its own side alone.
    const struct {
        const char* what;
        std::function<void(RouteConfig&)> edit;
        float left, right;
    } cases[] = {
        {"route 0.5, chain 2, sink (1, 0.5)",
         [&](RouteConfig& r) {
             r.gain = 0.5f;
             setChainGain(2);
             editSink("spkA", [](PatchEndpoint& s) { s.gainR = 0.5f; });
         },
         1.0f, 0.5f},
        {"muted route", [](RouteConfig& r) { r.muted = true; }, 0, 0},
        {"muted sink", [&](RouteConfig&) { editSink("spkA", [](PatchEndpoint& s) { s.muted = true; }); }, 0,
         0},
        {"disabled sink",
         [&](RouteConfig&) { editSink("spkA", [](PatchEndpoint& s) { s.enabled = false; }); }, 0, 0},
        {"hardware-muted output",
         [&](RouteConfig&) {
             // The map is keyed by device UID and lies outside the sink, so a hardware mute leaves
             // the sink's own muted flag as it was.
             test::internals(*store).setOutputHWMuted({{"spkA", true}});
         },
         0, 0},
        {"muted output group", [&](RouteConfig&) { sinkGroup(true, 1); }, 0, 0},
        {"output group at 0.5", [&](RouteConfig&) { sinkGroup(false, 0.5f); }, 0.5f, 0.5f},
        {"muted pair", [&](RouteConfig&) { editSink("spkA", [](PatchEndpoint& s) { s.pairMuted = {0}; }); },
         0, 0},
        {"pair gain 0.25",
         [&](RouteConfig&) { editSink("spkA", [](PatchEndpoint& s) { s.pairGains = {0.25f}; }); }, 0.25f,
         0.25f},
        {"negative route gain", [](RouteConfig& r) { r.gain = -1; }, 0, 0},
        {"route gain NaN", [](RouteConfig& r) { r.gain = kNaN; }, 0, 0},
        {"infinite route gain", [](RouteConfig& r) { r.gain = std::numeric_limits<float>::infinity(); }, 0,
         0},
        {"negative chain gain", [&](RouteConfig&) { setChainGain(-2); }, 0, 0},
        {"group gain NaN", [&](RouteConfig&) { sinkGroup(false, kNaN); }, 0, 0},
        {"negative channel gain",
         [&](RouteConfig&) { editSink("spkA", [](PatchEndpoint& s) { s.gainL = -1; }); }, 0, 1},
    };
    for (const auto& c : cases) {
        // Without this, a mute set by one case would still hold in the next, and its zeros would
        // hide a wrong gain there.
        restoreBaseline();
        RouteConfig route = chainRoute("spkA");
        // Has to run before setRoutes, because some cases change the route itself and the store is
        // handed the finished one.
        c.edit(route);
        test::internals(*store).setRoutes({route});
        // Both crosspoints are expected even at gain 0. A gate changes values in the matrix and
        // not its shape, which sets it apart from a route that cannot be resolved and yields no
        // crosspoint at all.
        EXPECT_EQ(test::internals(*store).resolveRoutes(), (std::vector<MatrixRoute>{{0, C::left, 0, 0, C::left, c.left},
                                                                    {0, C::right, 0, 0, C::right, c.right}}))
            << c.what;
    }

    // The own device is never silenced by a hardware mute.
    restoreBaseline();
    // The flag is stored for the own device but has no effect: the gate stays open and the route
    // into target 2 keeps gain 1.
    test::internals(*store).setOutputHWMuted({{kOwn, true}});
    EXPECT_FALSE(test::internals(*store).outputMuteGated(kOwn));
    test::internals(*store).setRoutes({chainRoute(kOwn)});
    EXPECT_EQ(test::internals(*store).resolveRoutes(),
              (std::vector<MatrixRoute>{{0, C::left, 2, 0, C::left, 1}, {0, C::right, 2, 0, C::right, 1}}));
}

TEST_F(GraphStoreMix, RoutesWithoutABusOrAnOutputResolveToNothing) {
    // A fresh id that no chain of the patch has, standing for a route left behind by its chain.
    const UUID gone = UUID::random();
    // A route needs both a bus and an engine output from the last rebuild. If either is missing it
    // is dropped without a crosspoint. The target pair is more lenient: −3 is raised to 0 and the
    // route plays.
    const struct {
        const char* what;
        RouteConfig route;
        std::vector<MatrixRoute> expected;
    } cases[] = {
        {"a direct source plays on its own bus",
         RouteConfig{.fromSource = "micA", .toUID = "spkB", .toPair = 1},
         {{1, C::left, 1, 1, C::left, 1}, {1, C::right, 1, 1, C::right, 1}}},
        {"a source on a chain is heard through the chain only",
         RouteConfig{.fromSource = "micB", .toUID = "spkA"},
         {}},
        {"a source added after the rebuild has no bus yet",
         RouteConfig{.fromSource = "micNew", .toUID = "spkA"},
         {}},
        {"a deleted chain", RouteConfig{.fromChain = gone, .toUID = "spkA"}, {}},
        {"neither source nor chain", RouteConfig{.toUID = "spkA"}, {}},
        {"a target that is no engine output", chainRoute("spkZ"), {}},
        {"a negative pair counts as the first",
         chainRoute("spkA", -3),
         {{0, C::left, 0, 0, C::left, 1}, {0, C::right, 0, 0, C::right, 1}}},
    };
    // No baseline is restored between cases, since a case changes nothing but the route list and
    // setRoutes replaces that entirely.
    for (const auto& c : cases) {
        test::internals(*store).setRoutes({c.route});
        EXPECT_EQ(test::internals(*store).resolveRoutes(), c.expected) << c.what;
    }
}

TEST_F(GraphStoreMix, ALaneForwardsWhatReachesTheOwnDevicesPair) {
    // Gives the forwarded right channel a factor of its own, so a lane that ignored the target's
    // channel gains would show up.
    editSink("spkB", [](PatchEndpoint& s) { s.gainR = 0.8f; });
    // A lane names neither source nor chain; it picks up a pair of the own device and sends it on.
    // The channel modes set here are expected to have no effect: the result further down still
    // runs left to left and right to right.
    RouteConfig lane{.fromPair = 1,
                     .fromChannel = "left",
                     .toUID = "spkB",
                     .toPair = 1,
                     .toChannel = "right",
                     .gain = 0.5f};
    // The chain feeds pair 1 of the own device and micA feeds pair 0. The lane reads pair 1, so
    // micA must not turn up at spkB.
    test::internals(*store).setRoutes({chainRoute(kOwn, 1, 0.5f), lane, RouteConfig{.fromSource = "micA", .toUID = kOwn},
                      chainRoute("spkA")});
    // Forwarding is worked out as extra crosspoints from the original bus straight to spkB. The
    // left gain is 0.5 into the own device × 0.5 for the lane = 0.25, and the right is 0.5 × 0.5 ×
    // 0.8 = 0.2. The order is left open here.
    EXPECT_THAT(test::internals(*store).resolveRoutes(), ::testing::UnorderedElementsAreArray(std::vector<MatrixRoute>{
                                          {0, C::left, 2, 1, C::left, 0.5f},
                                          {0, C::right, 2, 1, C::right, 0.5f},
                                          {1, C::left, 2, 0, C::left, 1},
                                          {1, C::right, 2, 0, C::right, 1},
                                          {0, C::left, 0, 0, C::left, 1},
                                          {0, C::right, 0, 0, C::right, 1},
                                          // Only pair 1 is forwarded, scaled by the lane and spkB's channels.
                                          {0, C::left, 1, 1, C::left, 0.25f},
                                          {0, C::right, 1, 1, C::right, 0.2f},
                                      }));

    // A muted lane keeps its crosspoints at 0.
    lane.muted = true;
    test::internals(*store).setRoutes({chainRoute(kOwn, 1), lane});
    const auto muted = test::internals(*store).resolveRoutes();
    // Two crosspoints lead into the own device and two are forwarded. The forwarded ones come
    // last, which is why the checks read positions 2 and 3.
    ASSERT_EQ(muted.size(), 4u);
    EXPECT_EQ(muted[2].gain, 0);
    EXPECT_EQ(muted[3].gain, 0);

    // Without the own device among the outputs, lanes forward nothing.
    editSink(kOwn, [](PatchEndpoint& s) { s.connected = false; });
    test::internals(*store).setRoutes({chainRoute(kOwn, 1), lane, chainRoute("spkA")});
    // The rebuild is needed because resolution works with the outputs of the last one; the changed
    // connected flag alone leaves the index list as it was. Afterwards the own device is gone from
    // it, so the route into it is dropped too and just the chain's route to spkA is left.
    start(*store, "Routen-Mutation");
    EXPECT_THAT(test::internals(*store).engineMatrixSinkUIDs(), ElementsAre("spkA", "spkB"));
    EXPECT_EQ(test::internals(*store).resolveRoutes(),
              (std::vector<MatrixRoute>{{0, C::left, 0, 0, C::left, 1}, {0, C::right, 0, 0, C::right, 1}}));
}

TEST_F(GraphStoreMix, EffectiveGainPairs) {
    // The pair is the source's left and right gain times the gain of its group, with any gate
    // turning both into 0. An unknown source gives the neutral pair 1, 1. Gains above 1 pass
    // unchanged, as 1.5 shows.
    const struct {
        const char* what;
        std::function<void()> edit;
        std::string uid;
        std::vector<float> pair;
    } cases[] = {
        {"no such source", [] {}, "nobody", {1, 1}},
        {"own gains",
         [&] {
             editSource("micA", [](PatchEndpoint& s) {
                 s.gainL = 0.8f;
                 s.gainR = 1.5f;
             });
         },
         "micA",
         {0.8f, 1.5f}},
        {"disabled",
         [&] { editSource("micA", [](PatchEndpoint& s) { s.enabled = false; }); },
         "micA",
         {0, 0}},
        {"unplugged",
         [&] { editSource("micA", [](PatchEndpoint& s) { s.connected = false; }); },
         "micA",
         {0, 0}},
        {"muted", [&] { editSource("micA", [](PatchEndpoint& s) { s.muted = true; }); }, "micA", {0, 0}},
        {"hardware-muted",
         [&] {
             test::internals(*store).setInputHWMuted({{"micA", true}});
         },
         "micA",
         {0, 0}},
        {"hardware mute off",
         [&] {
             // An entry with the value false has to count as not muted, so it is the value that
             // decides and not whether the key is present.
             test::internals(*store).setInputHWMuted({{"micA", false}});
         },
         "micA",
         {1, 1}},
        {"group at 0.5",
         [&] {
             editSource("micA", [](PatchEndpoint& s) { s.gainL = 0.8f; });
             // micA is listed second, so membership must not depend on the position in the group.
             // The result is 0.8 × 0.5 = 0.4 and 1 × 0.5 = 0.5.
             test::internals(*store).setLinkGroups({LinkGroup{.memberUIDs = {"micB", "micA"}, .gain = 0.5f}});
         },
         "micA",
         {0.4f, 0.5f}},
        {"muted group",
         [&] { test::internals(*store).setLinkGroups({LinkGroup{.memberUIDs = {"micA"}, .muted = true}}); },
         "micA",
         {0, 0}},
        {"negative group gain",
         [&] { test::internals(*store).setLinkGroups({LinkGroup{.memberUIDs = {"micA"}, .gain = -1}}); },
         "micA",
         {0, 0}},
    };
    // restoreBaseline leaves the sources alone, so this test keeps its own copy and puts it back
    // before each case.
    const auto baseSources = store->sources();
    for (const auto& c : cases) {
        test::internals(*store).setSources(baseSources);
        restoreBaseline();
        c.edit();
        // Exact comparison of floats holds here because the one fractional factor is 0.5, and
        // halving a float loses no precision.
        EXPECT_EQ(test::internals(*store).effectiveGainPair(c.uid), c.pair) << c.what;
    }
}

TEST_F(GraphStoreMix, OlderDuckSettingsAndLevellingPerSource) {
    // The control of a duck setting is a position in this list and not a UID, so the app at the
    // end is control 2.
    const std::vector<std::string> order{"micA", "micB", "org.example.app"};
    // Writes the older fields on micB and reads back the setting made from them. All three are
    // overwritten on every call, so the calls don't influence one another.
    const auto duck = [&](std::optional<std::string> control, float amount, float threshold = 0.1f) {
        editSource("micB", [&](PatchEndpoint& s) {
            s.duckControlUID = control;
            s.duckAmount = amount;
            s.duckThreshold = threshold;
        });
        return test::internals(*store).duckSetting("micB", order);
    };
    // Control −1 means that nothing ducks the source, and floor 1 leaves its level as it is. Any
    // setting that cannot work ends here: no control, the source itself, a control outside the
    // order, or an amount that is zero or NaN.
    const InputBridge::DuckSetting neutral{-1, 0.05f, 1.0f, 0};
    EXPECT_EQ(duck(std::nullopt, 0.4f), neutral);
    EXPECT_EQ(duck("micB", 0.4f), neutral) << "itself";
    EXPECT_EQ(duck("micZ", 0.4f), neutral) << "outside the order";
    EXPECT_EQ(duck("micA", 0), neutral) << "no amount";
    EXPECT_EQ(duck("micA", kNaN), neutral) << "amount NaN";
    EXPECT_EQ(test::internals(*store).duckSetting("nobody", order), neutral);

    // The amount scales a reduction of up to 30 dB: 0.4 gives 12 dB, and 10^(−12/20) is about
    // 0.251. The full amount gives 10^(−30/20), about 0.0316.
    const auto normal = duck("org.example.app", 0.4f);
    EXPECT_EQ(normal.control, 2);
    EXPECT_EQ(normal.threshold, 0.1f);
    EXPECT_NEAR(normal.floor, 0.251f, 5e-4f);                  // −12 dB
    EXPECT_NEAR(duck("micA", 1, 1.5f).floor, 0.0316f, 5e-5f);  // −30 dB
    EXPECT_EQ(duck("micA", 3, 1.5f).threshold, 1.0f);
    // An amount of 3 is held at 1. Unlimited it would give −90 dB, a floor of about 0.00003. The
    // threshold is likewise kept between 0 and 1.
    EXPECT_NEAR(duck("micA", 3, -1).floor, 0.0316f, 5e-5f);
    EXPECT_EQ(duck("micA", 3, -1).threshold, 0.0f);

    // An unknown source gets levelling switched off with a target of 0.3.
    EXPECT_EQ(test::internals(*store).agcSetting("nobody"), (InputBridge::AGCSetting{false, 0.3f}));
    editSource("micA", [](PatchEndpoint& s) {
        s.agcEnabled = true;
        s.agcTarget = 1.5f;
    });
    EXPECT_EQ(test::internals(*store).agcSetting("micA"), (InputBridge::AGCSetting{true, 1.0f}));
    editSource("micA", [](PatchEndpoint& s) { s.agcTarget = kNaN; });
    // A target of NaN turns into 0, the lower end of the range, and does not fall back to the
    // default of 0.3.
    EXPECT_EQ(test::internals(*store).agcSetting("micA").target, 0.0f);
}

TEST_F(GraphStoreMix, OnlyTheFirstEchoCancellingMicrophoneGetsTheReference) {
    const auto echo = [&](const std::string& uid, std::optional<std::string> output) {
        editSource(uid, [&](PatchEndpoint& s) {
            s.echoCancelEnabled = true;
            s.echoOutputUID = output;
        });
    };
    EXPECT_EQ(test::internals(*store).echoReferenceConfig({"micA", "micB"}), std::nullopt);

    // The fallback for a microphone without an output of its own, and the answer for an unknown
    // source as well.
    hardware.setDefaultOutputDevice("spkB");
    EXPECT_EQ(store->echoOutputUID("nobody"), "spkB");
    echo("micB", "spkA");
    echo("micA", std::nullopt);
    // Both microphones now ask for echo cancellation. The order of the list passed in decides, not
    // the order in which they were switched on: micA wins and, having no output set, uses the
    // default spkB.
    EXPECT_EQ(test::internals(*store).echoReferenceConfig({"micA", "micB"}),
              (PatchEngine::EchoReferenceConfig{"micA", "spkB"}));
    EXPECT_EQ(test::internals(*store).echoReferenceConfig({"micB"}), (PatchEngine::EchoReferenceConfig{"micB", "spkA"}));

    // The first one's output resolves to nothing: no echo cancellation at all.
    store->stop();
    hardware.removeDevice("spkA");
    hardware.removeDevice("spkB");
    hardware.removeDriver();
    // micA relies on the default output, so this has to be empty for the next check to mean
    // anything.
    EXPECT_EQ(AudioDeviceLister::defaultOutputUID(), std::nullopt);
    EXPECT_EQ(test::internals(*store).echoReferenceConfig({"micA", "micB"}), std::nullopt);
}

TEST_F(GraphStoreMix, LiveSettingsReachTheRunningEngineAndTheOutputs) {
    // Counts the callbacks that ask for saving. It is hooked up after the fixture has started the
    // store, so the setup is not counted.
    int mutations = 0;
    store->setOnMutation([&] { ++mutations; });
    test::internals(*store).setRoutes({RouteConfig{.fromSource = "micA", .toUID = "spkA"},
                      RouteConfig{.fromSource = "micA", .toUID = "spkB"}});
    // The test hands the resolved matrix to the engine itself, so both speakers play micA before
    // the mutes are tried.
    store->engine()->applyMatrixRoutes(test::internals(*store).resolveRoutes());
    // Audio runs on virtual time, so a change is heard at the outputs only after time has been
    // advanced. The waits below serve the same purpose.
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);

    // A hardware-muted input gets gain 0; only a change re-applies.
    test::internals(*store).setInputHWMuted({{"micA", true}});
    // The list is flat with two gains per source in source order: micA left and right, then micB
    // left and right. The setter has already passed the change on, without a separate apply call.
    EXPECT_THAT(store->engine()->sourceGains(), ElementsAre(0, 0, 1, 1));
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spkA", 0), 1e-4f);
    test::internals(*store).setInputHWMuted({});
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS, 2e-3f);

    // A hardware-muted output silences its routes only.
    test::internals(*store).setOutputHWMuted({{"spkA", true}});
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spkA", 0), 1e-4f);
    // spkB plays the same source, so its unchanged level proves that the mute acts on the routes
    // into spkA and not on micA.
    EXPECT_NEAR(level("spkB", 0), kSineRMS, 2e-3f);

    editSource("micA", [](PatchEndpoint& s) { s.agcEnabled = true; });
    test::internals(*store).applySourceAGC();
    EXPECT_TRUE(store->engine()->sourceAGC().at(0).enabled);
    test::internals(*store).applySourceDucks();
    EXPECT_EQ(store->engine()->sourceDucks().size(), 2u);
    // Mutes, levelling and ducks reach the engine up to here without asking for a save.
    EXPECT_EQ(mutations, 0);

    // Clearing an older duck setting re-applies the ducks and saves.
    editSource("micB", [](PatchEndpoint& s) { s.duckControlUID = "micA"; });
    test::internals(*store).applySourceDucks();
    // Control 0 is the position of micA among the running sources.
    EXPECT_EQ(store->engine()->sourceDucks().at(1).control, 0);
    store->clearLegacyDuck("micB");
    EXPECT_EQ(store->sources()[1].duckControlUID, std::nullopt);
    EXPECT_EQ(store->engine()->sourceDucks().at(1).control, -1);
    EXPECT_EQ(mutations, 1);
    // There is nothing left to clear, so the second call must not ask for another save.
    store->clearLegacyDuck("micB");
    EXPECT_EQ(mutations, 1);
}

TEST_F(GraphStoreMix, BypassFollowsThePatchTheChainAndTheSlot) {
    auto chains = store->chains();
    chains[0].slots = {gainSlot(0.5f), gainSlot(0.5f)};
    // Assigned before the mutation callback is installed, so this one is missing from the count at
    // the end. The local list is kept and edited again further down.
    test::internals(*store).setChains(chains);
    // Reads the flag from the audio unit itself, so it shows what was really applied and not
    // merely what the chain description says.
    const auto bypassed = [&] {
        std::vector<bool> flags;
        for (const auto& slot : store->chains()[0].slots)
            flags.push_back(slot.unit->audioUnit()->shouldBypassEffect());
        return flags;
    };
    int mutations = 0;
    store->setOnMutation([&] { ++mutations; });

    test::internals(*store).applyBypasses();
    EXPECT_THAT(bypassed(), ElementsAre(false, false));
    chains[0].slots[1].enabled = false;
    test::internals(*store).setChains(chains);
    // Assigning the chains only stores the new state; this call carries it over to the units.
    test::internals(*store).applyBypasses();
    EXPECT_THAT(bypassed(), ElementsAre(false, true));
    // The patch-wide switch applies itself without a further call and overrides the slots: slot 0
    // is enabled and is still bypassed.
    store->setIsBypassed(true);
    EXPECT_THAT(bypassed(), ElementsAre(true, true));
    store->setIsBypassed(false);
    // Slot 1 is still disabled in this local copy, so slot 0 is the one that shows the effect of
    // the disabled chain.
    chains[0].enabled = false;
    test::internals(*store).setChains(chains);
    test::internals(*store).applyBypasses();
    EXPECT_THAT(bypassed(), ElementsAre(true, true));
    EXPECT_EQ(mutations, 2);  // the chains' assignments; the patch-wide bypass is not saved
}

// The patch reads its own device and plays into it, as a stored file may ask: the route from the device
// straight back into it does not load, and at resolution nothing that carries the device's sound reaches
// it — directly, through a chain or forwarded by a lane — while everything else plays.
class GraphStoreSelfLoop : public test::GraphStoreTest {};

TEST_F(GraphStoreSelfLoop, APatchNeverPlaysALoopbackDeviceItReadsBackIntoIt) {
    addDevice(inputDevice("micA"));
    addDevice(outputDevice("spkA", 2));
    PatchEndpoint own = device(kOwn);
    own.pairCount = 2;
    const RouteConfig selfRoute{.fromSource = kOwn, .toUID = kOwn};
    const RouteConfig toSpeaker{.fromSource = kOwn, .toUID = "spkA"};
    const RouteConfig micToOwn{.fromSource = "micA", .toUID = kOwn};
    // Has to exist before makeStore, because the route is thrown out and logged while the config
    // loads.
    test::LogCapture log;
    auto store = makeStore(PatchConfig{.id = kPatch,
                                       .name = "Schleife",
                                       .sources = {device(kOwn), device("micA")},
                                       .sinks = {device("spkA"), own},
                                       .routes = {selfRoute, toSpeaker, micToOwn},
                                       .routesMigrated = true});
    // Loading drops just the route from the device into itself and keeps the others in their
    // order.
    EXPECT_THAT(store->routes(), ElementsAre(toSpeaker, micToOwn));
    EXPECT_THAT(log.messages(FWLog::Category::graph),
                Contains(HasSubstr("Route von " + kOwn + " auf sich selbst verworfen")));
    publishOwnDevice(*store);
    showDevices(*store);
    start(*store);
    ASSERT_TRUE(store->isRunning());
    const auto& buses = test::internals(*store).engineDirectBuses();
    // Both must have a bus, or the at() below would throw and the checks for silence would have
    // nothing to find.
    ASSERT_TRUE(buses.contains(kOwn) && buses.contains("micA"));
    const int ownBus = buses.at(kOwn);
    const auto sinks = test::internals(*store).engineMatrixSinkUIDs();
    const int ownIndex = static_cast<int>(std::find(sinks.begin(), sinks.end(), kOwn) - sinks.begin());
    // Looks at resolved crosspoints instead of routes, so it would also catch sound of the own
    // device that arrives by way of a lane.
    const auto reachesOwnFromOwnBus = [&] {
        const auto routes = test::internals(*store).resolveRoutes();
        return std::any_of(routes.begin(), routes.end(), [&](const MatrixRoute& r) {
            return r.targetIndex == ownIndex && r.busIndex == ownBus;
        });
    };

    // Drops the message from loading, so the count below covers resolution alone.
    log.clear();
    // Puts the refused route back past the check made on loading, so that resolution has to stop
    // it by itself.
    test::internals(*store).setRoutes({selfRoute, toSpeaker, micToOwn});
    auto routes = test::internals(*store).resolveRoutes();
    EXPECT_FALSE(reachesOwnFromOwnBus());
    EXPECT_EQ(std::count_if(routes.begin(), routes.end(), [&](const MatrixRoute& r) { return r.busIndex == ownBus; }),
              2);  // to the speaker, both sides
    EXPECT_EQ(std::count_if(routes.begin(), routes.end(), [&](const MatrixRoute& r) { return r.targetIndex == ownIndex; }),
              2);  // the microphone into the own device
    // By now the routes have been resolved three times with the same refused route, and one
    // message is expected for all of them.
    test::internals(*store).resolveRoutes();
    EXPECT_EQ(log.messages(FWLog::Category::graph).size(), 1u) << "logged once while it stays refused";

    // A lane of the own device forwarding into the own device itself.
    test::internals(*store).setRoutes({selfRoute, micToOwn, RouteConfig{.fromPair = 0, .toUID = kOwn, .toPair = 1}});
    EXPECT_FALSE(reachesOwnFromOwnBus());
    routes = test::internals(*store).resolveRoutes();
    EXPECT_EQ(std::count_if(routes.begin(), routes.end(), [&](const MatrixRoute& r) { return r.targetPair == 1; }), 2)
        << "the microphone still reaches the lane";
}

// Patches that read one another's own devices in a circle: a tone into the first would come round
// through all of them and grow. The patch that would close the circle leaves that one flow out, however
// many patches it crosses; everything else plays, and nothing rings on once the tone stops.
class GraphStoreLoopAcrossPatches : public test::GraphStoreTest {
protected:
    // Every store of a test gets a pointer to the same LoopbackFlows. This shared record lets a
    // patch find a circle that runs through other patches; with separate records each one would
    // see nothing but its own routes.
    GraphStoreServices sharedServices() {
        GraphStoreServices shared = services();
        shared.loopbackFlows = &flows;
        return shared;
    }
    // Owned by the fixture and lent out by pointer, so it outlives the stores, which are local to
    // the test body.
    LoopbackFlows flows;
};

TEST_F(GraphStoreLoopAcrossPatches, ACircleThroughAnyNumberOfPatchesIsRefusedAndNothingRingsOn) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk", 2));
    for (const int count : {2, 3}) {
        SCOPED_TRACE(count);
        // Set anew in each pass, because the pass before ends with the microphone silent.
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.25f));
        // Patch i reads the own device of patch i − 1 into its own; the first also takes the microphone
        // into its own, the last also plays what it reads on the speaker.
        std::vector<UUID> ids;
        for (int i = 0; i < count; ++i) ids.push_back(UUID::random());
        // Wraps around, so own(-1) is the device of the last patch. Adding count first keeps the
        // remainder from going negative: for two patches, (−1 + 2) % 2 = 1.
        const auto own = [&](int i) { return "FW-" + ids[static_cast<std::size_t>((i + count) % count)].uuidString(); };
        std::vector<std::unique_ptr<GraphStore>> stores;
        for (int i = 0; i < count; ++i) {
            PatchConfig config{.id = ids[static_cast<std::size_t>(i)], .name = "P" + std::to_string(i),
                               .sources = {device(own(i - 1))}, .routes = {{.fromSource = own(i - 1), .toUID = own(i)}},
                               .routesMigrated = true};
            if (i == 0) {
                config.sources.push_back(device("mic"));
                config.routes.push_back({.fromSource = "mic", .toUID = own(0)});
            }
            if (i == count - 1) {
                config.sinks.push_back(device("spk"));
                config.routes.push_back({.fromSource = own(i - 1), .toUID = "spk"});
            }
            stores.push_back(std::make_unique<GraphStore>(config, sharedServices()));
            publishOwnDevice(*stores.back());
        }
        log.clear();
        // The starting order decides which flow is refused. The earlier patches find the circle
        // still open; the last one would close it, so its own flow is left out.
        for (auto& store : stores) {
            showDevices(*store);
            start(*store);
            ASSERT_TRUE(store->isRunning()) << store->name();
        }
        // With three patches this is the flow from the device of patch 1 into that of patch 2, the
        // one the last patch would add.
        const std::string closing = own(count - 2) + " nach " + own(count - 1);
        EXPECT_THAT(log.messages(FWLog::Category::graph),
                    Contains(HasSubstr("Routen von " + closing + " verworfen (Rückkopplung über andere Patches)")));

        // The tone reaches the speaker at its own level, however long it plays, and stops with it.
        const float tone = 0.25f / std::sqrt(2.0f);
        VirtualTime::advance(2s);
        EXPECT_NEAR(level("spk", 0), tone, 0.02f);
        VirtualTime::advance(2s);
        EXPECT_NEAR(level("spk", 0), tone, 0.02f);
        // With the source silent, anything still heard after the short wait could come only from
        // sound going round.
        hardware.setInputSignal("mic", SimulatedSignal::silence());
        VirtualTime::advance(300ms);
        EXPECT_LT(level("spk", 0), 1e-4f) << "rings on";

        // A patch stopped opens the circle: the flow left out plays again.
        GraphStore& last = *stores.back();
        const auto sinks = test::internals(last).engineMatrixSinkUIDs();
        const int ownIndex = static_cast<int>(std::find(sinks.begin(), sinks.end(), own(count - 1)) - sinks.begin());
        // Asks the engine for the matrix it is running and does not resolve anew, so it shows
        // whether the store really passed the change on.
        const auto intoOwn = [&] {
            const auto routes = last.engine()->matrixRoutes().value_or(std::vector<MatrixRoute>{});
            return std::count_if(routes.begin(), routes.end(), [&](const MatrixRoute& r) { return r.targetIndex == ownIndex; });
        };
        EXPECT_EQ(intoOwn(), 0);
        stores.front()->stop();
        // The other patches react to the stop in queued work. Nothing is called on the last store,
        // yet its flow has to come back by itself with two crosspoints, left and right.
        VirtualTime::runPending();
        EXPECT_EQ(intoOwn(), 2);

        // Nor is a source added that would close it again: the first patch's own device reaches the last
        // patch's through the others.
        test::internals(*stores.front()).setErrorMessage(std::nullopt);
        const std::size_t before = stores.front()->sources().size();
        // The source is removed first so that adding it counts as a new request. The count then
        // stays one lower because the addition is refused, even though the first patch is stopped
        // at this point.
        stores.front()->removeSource(own(-1));
        stores.front()->addSource(own(-1));
        EXPECT_EQ(stores.front()->sources().size(), before - 1);
        EXPECT_THAT(stores.front()->errorMessage().value_or(""), HasSubstr("Endlos-Rückkopplung"));
        // Both passes use the same hardware, so every store is stopped and its fade-out played to
        // the end before the stores are destroyed.
        for (auto& store : stores) store->stop();
        letFadeOutPlay();
    }
}

}  // namespace
}  // namespace fw
