// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "App/Support/GraphStoreFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Sound = AppSoundFeedback::Event;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000120");
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000120";
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000001C1");

class GraphStoreLanes : public test::GraphStoreTest {
protected:
    /// Sources a, b, c (grouped) and d; the outputs spk and phones; one empty chain.
    std::unique_ptr<GraphStore> lanes(std::vector<PatchEndpoint> sources, std::vector<PatchEndpoint> sinks,
                                      std::vector<RouteConfig> routes = {}) {
        auto store = makeStore(PatchConfig{
            .id = kPatch,
            .name = "Spuren",
            .sources = std::move(sources),
            .sinks = std::move(sinks),
            .chains = {PatchConfig::Chain{.id = kChain}},
            .routes = std::move(routes),
            .routesMigrated = true,
            .laneRoutesMigrated = true,
            .linkGroups = {
                LinkGroup{.name = "Mics", .kind = LinkGroup::Kind::source, .memberUIDs = {"a", "b", "c"}}}});
        store->setOnMutation([this] { ++mutations; });
        return store;
    }
    std::unique_ptr<GraphStore> lanes(std::vector<RouteConfig> routes = {}) {
        return lanes({device("a"), device("b"), device("c"), device("d")}, {device("spk"), device("phones")},
                     std::move(routes));
    }

    static PatchEndpoint inLane(PatchEndpoint endpoint, int lane) {
        endpoint.laneIndex = lane;
        return endpoint;
    }

    /// Each route as "origin>target:pair", the origin a source uid, "chain" or "pair<n>".
    static std::vector<std::string> cables(const GraphStore& store) {
        std::vector<std::string> result;
        for (const auto& r : store.routes()) {
            const std::string origin = r.fromSource  ? *r.fromSource
                                       : r.fromChain ? std::string("chain")
                                                     : "pair" + std::to_string(r.fromPair.value_or(-1));
            result.push_back(origin + ">" + (r.toUID == kOwn ? "own" : r.toUID) + ":" +
                             std::to_string(r.toPair));
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    /// Each source an output plays by two ways at once, as "source>output": two crosspoints from the bus
    /// that carries it to one channel of one pair, with the routes as a start would hand them to the engine.
    static std::vector<std::string> heardTwice(GraphStore& store) {
        test::internals(store).layOutForEverySource();
        const auto& sinks = test::internals(store).engineMatrixSinkUIDs();
        std::map<std::tuple<int, int, int, int, int>, int> ways;
        for (const auto& x : test::internals(store).resolveRoutes())
            if (x.gain > 0)
                ++ways[{x.busIndex, x.targetIndex, x.targetPair, static_cast<int>(x.fromChannel), static_cast<int>(x.toChannel)}];
        std::set<std::string> result;
        for (const auto& [way, count] : ways) {
            if (count < 2) continue;
            const auto [bus, target, pair, from, to] = way;
            for (const auto& s : store.sources()) {
                const auto chain = s.chainID ? store.document().chainIndex(*s.chainID) : std::nullopt;
                const auto direct = test::internals(store).engineDirectBuses().find(s.uid);
                const bool onBus = chain ? *chain == bus
                                         : direct != test::internals(store).engineDirectBuses().end() && direct->second == bus;
                if (onBus) result.insert(s.uid + ">" + sinks[static_cast<std::size_t>(target)]);
            }
        }
        return {result.begin(), result.end()};
    }

    std::vector<std::optional<UUID>> chainsOf(const GraphStore& store) {
        std::vector<std::optional<UUID>> result;
        for (const auto& s : store.sources()) result.push_back(s.chainID);
        return result;
    }

    int mutations = 0;
};

// A source put on a chain is heard through the chain from then on: its own cables go as it joins, not
// at the next start.
TEST_F(GraphStoreLanes, AChainIsAssignedToTheWholeGroupWhoseOwnCablesGo) {
    auto store = lanes({RouteConfig{.fromSource = "a", .toUID = "spk"}, RouteConfig{.fromSource = "d", .toUID = "spk"},
                        RouteConfig{.fromChain = kChain, .toUID = "spk"}});
    store->setSourceChain("b", kChain);
    EXPECT_THAT(chainsOf(*store), ElementsAre(kChain, kChain, kChain, std::nullopt));
    EXPECT_THAT(cables(*store), ElementsAre("chain>spk:0", "d>spk:0"));
    EXPECT_THAT(sounds.played, ElementsAre(Sound::cableConnected));
    EXPECT_EQ(mutations, 1);

    // The same chain again changes nothing; clearing it still sounds as a cable.
    store->setSourceChain("a", kChain);
    store->setSourceChain("nobody", kChain);
    EXPECT_EQ(mutations, 1);
    EXPECT_EQ(sounds.played.size(), 1u);
    store->setSourceChain("c", std::nullopt);
    EXPECT_THAT(chainsOf(*store), ElementsAre(std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    EXPECT_THAT(sounds.played, ElementsAre(Sound::cableConnected, Sound::cableConnected));

    // A source outside any group goes alone.
    store->setSourceChain("d", kChain);
    EXPECT_THAT(chainsOf(*store), ElementsAre(std::nullopt, std::nullopt, std::nullopt, kChain));
}

TEST_F(GraphStoreLanes, AChainWovenIntoALaneTakesOverItsSourcesRoutesToTheLanesOutputs) {
    auto store =
        lanes({inLane(device("a"), 1), inLane(device("d"), 1), device("e")},
              {inLane(device("spk"), 1), device("phones")},
              {RouteConfig{.fromSource = "a", .toUID = "spk", .toPair = 1, .gain = 0.5f, .muted = true},
               RouteConfig{.fromSource = "a", .toUID = "phones"},
               RouteConfig{.fromSource = "a", .toUID = kOwn, .toPair = 1},
               RouteConfig{.fromSource = "d", .toUID = "spk", .toPair = 1},
               RouteConfig{.fromSource = "e", .toUID = "spk"}});
    store->weaveChain(kChain, 1);
    EXPECT_THAT(chainsOf(*store), ElementsAre(kChain, kChain, std::nullopt));
    // One untouched chain cable for both sources; the one to the lane's pair passes to the chain too, the
    // cable outside the lane goes with the source onto the chain.
    EXPECT_THAT(cables(*store), ElementsAre("chain>own:1", "chain>spk:1", "e>spk:0"));
    const auto& woven = *std::find_if(store->routes().begin(), store->routes().end(),
                                      [](const RouteConfig& r) { return r.fromChain.has_value(); });
    EXPECT_TRUE(PatchDocument::isUntouched(woven));
    EXPECT_THAT(sounds.played, ElementsAre(Sound::cableConnected));
    EXPECT_EQ(mutations, 1);

    // Nothing to weave: the sources have their chain, no output is in the lane, or no such chain.
    const auto routes = store->routes();
    store->weaveChain(kChain, 1);
    store->weaveChain(kChain, 0);
    store->weaveChain(UUID::random(), 1);
    EXPECT_EQ(store->routes(), routes);
    EXPECT_EQ(mutations, 1);
    EXPECT_EQ(sounds.played.size(), 1u);

    // An output monitoring the lane hears its source through the pair: the chain takes the source and its
    // cable to the pair, and the output hears the chain there, once.
    auto monitored = lanes({inLane(device("d"), 0)}, {inLane(device("spk"), 0)},
                           {RouteConfig{.fromSource = "d", .toUID = kOwn}, RouteConfig{.fromPair = 0, .toUID = "spk"}});
    monitored->weaveChain(kChain, 0);
    EXPECT_THAT(chainsOf(*monitored), ElementsAre(kChain));
    EXPECT_THAT(cables(*monitored), ElementsAre("chain>own:0", "pair0>spk:0"));
}

// The lane's cable moves with the card. The user's stays, and so does a route of an older file into the
// first pair, which may be the source's default route there; one into another pair only a lane makes.
TEST_F(GraphStoreLanes, MovingASourceBetweenLanesMovesItsLaneCable) {
    using Maker = RouteConfig::Maker;
    struct Row {
        Maker madeBy;
        int from;
        bool kept;
    };
    for (const auto& [madeBy, from, kept] : {Row{Maker::lane, 0, false}, Row{Maker::rule, 1, false},
                                             Row{Maker::rule, 0, true}, Row{Maker::user, 1, true}}) {
        SCOPED_TRACE(::testing::Message() << "lane " << from << ", made by " << static_cast<int>(madeBy));
        auto store = lanes({inLane(device("d"), from)}, {device("spk")},
                           {RouteConfig{.fromSource = "d", .toUID = kOwn, .toPair = from, .madeBy = madeBy}});
        store->setSourceLane("d", 2);
        EXPECT_EQ(store->sources()[0].laneIndex, 2);
        std::vector<std::string> expected{"d>own:2"};
        if (kept) expected.insert(expected.begin(), "d>own:" + std::to_string(from));
        EXPECT_EQ(cables(*store), expected);
        EXPECT_GT(mutations, 0);
    }

    // A chained source: the chain's route stays while another of its sources is in the lane.
    PatchEndpoint x = inLane(device("x"), 0), y = inLane(device("y"), 0);
    x.chainID = y.chainID = kChain;
    auto store = lanes({x, y}, {device("spk")},
                       {RouteConfig{.fromChain = kChain, .toUID = kOwn, .toPair = 0, .madeBy = RouteConfig::Maker::lane}});
    store->setSourceLane("x", std::nullopt);
    EXPECT_THAT(cables(*store), ElementsAre("chain>own:0"));
    store->setSourceLane("y", 2);
    EXPECT_THAT(cables(*store), ElementsAre("chain>own:2"));

    // Unchanged or unknown: nothing at all.
    mutations = 0;
    store->setSourceLane("y", 2);
    store->setSourceLane("nobody", 1);
    EXPECT_EQ(mutations, 0);
}

// A group's members share their cables: a member brings its group into a lane, and the group leaves it
// with the last member standing there.
TEST_F(GraphStoreLanes, AGroupMemberBringsItsGroupIntoALaneAndTheLastTakesItOut) {
    auto store = lanes();
    store->setSourceLane("a", 1);
    EXPECT_THAT(cables(*store), ElementsAre("a>own:1", "b>own:1", "c>own:1"));
    EXPECT_THAT(sounds.played, ElementsAre(Sound::cableConnected));
    store->setSourceLane("b", 1);
    store->setSourceLane("a", std::nullopt);
    EXPECT_THAT(cables(*store), ElementsAre("a>own:1", "b>own:1", "c>own:1"));
    store->setSourceLane("b", std::nullopt);
    EXPECT_THAT(cables(*store), IsEmpty());
}

TEST_F(GraphStoreLanes, AnOutputInALaneMonitorsItsPair) {
    auto store = lanes({device("a")}, {inLane(device("spk"), 2), device("phones")},
                       {RouteConfig{.fromPair = 2, .toUID = "spk"}});
    store->setSinkLane("spk", std::nullopt);
    EXPECT_THAT(cables(*store), IsEmpty());
    store->setSinkLane("phones", 1);
    EXPECT_THAT(cables(*store), ElementsAre("pair1>phones:0"));

    // An edited monitor route stays; the own device never takes a lane.
    store->updateRoute(store->routes()[0].id, std::nullopt, std::nullopt, 0.5f, std::nullopt);
    store->setSinkLane("phones", 0);
    EXPECT_THAT(cables(*store), ElementsAre("pair0>phones:0", "pair1>phones:0"));
    mutations = 0;
    store->setSinkLane(kOwn, 1);
    EXPECT_EQ(store->sinks().back().uid, kOwn);
    EXPECT_EQ(store->sinks().back().laneIndex, std::nullopt);
    EXPECT_EQ(mutations, 0);
}

// A microphone in lane 0 is heard on the lane's pair of the own device and, through it, on the
// output monitoring that lane — without a cable of its own to the output.
TEST_F(GraphStoreLanes, ALanesSourceIsHeardOnTheOutputMonitoringIt) {
    addDevice(inputDevice("mic"));
    addDevice(outputDevice("spk"));
    addDevice(outputDevice("phones"));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    auto store = lanes({device("mic")}, {device("spk"), device("phones")},
                       {RouteConfig{.fromSource = "mic", .toUID = "spk"}});
    publishOwnDevice(*store);
    showDevices(*store);
    start(*store);
    ASSERT_TRUE(store->isRunning());
    const PatchEngine* engine = store->engine();
    EXPECT_LT(level("phones", 0), 1e-4f);

    store->setSourceLane("mic", 0);
    store->setSinkLane("phones", 0);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level(kOwn, 0), kSineRMS, 2e-3f);
    EXPECT_NEAR(level("phones", 0), kSineRMS, 2e-3f);

    store->setSinkLane("phones", 1);
    VirtualTime::advance(200ms);
    EXPECT_LT(level("phones", 0), 1e-4f);
    EXPECT_EQ(store->engine(), engine);
    store->stop();
}

// Placing a card stores its column and moves sources and outputs into the lanes their columns stand
// over, as one change and one save; a restored patch has the columns back.
TEST_F(GraphStoreLanes, PlacingACardMovesTheLanesInOneChange) {
    auto store = lanes({device("mic"), device("headset")},
                       {device("spk"), device("phones"), PatchEndpoint{.uid = kOwn, .pairCount = 2}});
    int changes = 0;
    const auto counted = store->changed.connect([&](const PatchChange&) { ++changes; });

    // The headset past the lanes: only its card moves, the others keep out of the lanes they stand over.
    EXPECT_TRUE(store->placeCard(ElementRef::source("headset"), 4));
    EXPECT_THAT(cables(*store), IsEmpty());
    EXPECT_EQ(changes, 1);
    EXPECT_GT(mutations, 0);

    // The speakers onto the phones' column swap with them: both take the lanes under their new columns.
    EXPECT_TRUE(store->placeCard(ElementRef::output("spk"), 1));
    EXPECT_EQ(cables(*store), (std::vector<std::string>{"pair0>phones:0", "pair1>spk:0"}));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(store->document().cardColumns(),
              (CardColumns{{"source|headset", 4}, {"output|spk", 1}, {"output|phones", 0}}));

    // Where it stands already, a source that is gone and an element without a card: no change.
    mutations = 0;
    EXPECT_TRUE(store->placeCard(ElementRef::output("spk"), 1));
    EXPECT_FALSE(store->placeCard(ElementRef::source("gone"), 0));
    EXPECT_FALSE(store->placeCard(ElementRef::route(UUID::random()), 0));
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(mutations, 0);

    // A source added later takes the lane of the column it gets; the columns come back with the patch.
    auto restored = makeStore(store->snapshot());
    EXPECT_EQ(restored->document().cardColumns(), store->document().cardColumns());
    EXPECT_EQ(restored->sources()[1].laneIndex, std::nullopt);
    EXPECT_EQ(restored->sinks()[0].laneIndex, 1);
}

// The store keeps sources and outputs in the lanes their columns stand over by itself, whichever view
// is open, in the same change as the edit that moved them: a program added lands in the lane of its
// column, removing a source leaves the others in their lanes, fewer lanes leave the cards beyond outside.
TEST_F(GraphStoreLanes, EditsThatMoveCardsOverOtherLanesMoveTheLanesInTheSameChange) {
    auto store = lanes({inLane(device("mic"), 0)}, {device("spk"), PatchEndpoint{.uid = kOwn, .pairCount = 3}},
                       {RouteConfig{.fromSource = "mic", .toUID = kOwn}});
    publishOwnDevice(*store);
    std::vector<PatchChange> changes;
    const auto counted = store->changed.connect([&](const PatchChange& c) { changes.push_back(c); });

    store->addAppSource("org.example.player", "Player");
    store->addAppSource("org.example.radio", "Radio");
    EXPECT_EQ(store->sources()[1].laneIndex, 1);
    EXPECT_EQ(store->sources()[2].laneIndex, 2);
    EXPECT_THAT(cables(*store), ::testing::IsSupersetOf({"mic>own:0", "org.example.player>own:1",
                                                         "org.example.radio>own:2"}));
    EXPECT_EQ(changes.size(), 2u);

    // What a streaming program receives on each pair stays: the cards keep their lanes' columns.
    store->removeSource("mic");
    EXPECT_EQ(store->sources()[0].laneIndex, 1);
    EXPECT_EQ(store->sources()[1].laneIndex, 2);
    EXPECT_THAT(cables(*store), ::testing::IsSupersetOf({"org.example.player>own:1", "org.example.radio>own:2"}));
    EXPECT_EQ(changes.size(), 3u);

    // The player, out of its lane, stands in the first free column: lane 0.
    store->setSinkPairCount(kOwn, 1);
    EXPECT_EQ(store->sources()[0].laneIndex, 0);
    EXPECT_EQ(store->sources()[1].laneIndex, std::nullopt);
    EXPECT_THAT(cables(*store), ::testing::Not(::testing::Contains("org.example.radio>own:2")));
    EXPECT_EQ(changes.size(), 4u);

    // A lane's gain moves no card: the lanes stay as they are.
    const auto routes = store->routes();
    store->setPairGain(kOwn, 0, 0.5f);
    EXPECT_EQ(store->routes(), routes);
    EXPECT_EQ(changes.size(), 5u);
}

// No rule the store applies by itself plays a source twice on an output: where the default routes of a
// new source, output or chain, or a card taking a lane, leave a lane and a route of its own carrying one
// source to an output, the output hears it by one of them; a source put on a chain leaves its own cables
// at once.
TEST_F(GraphStoreLanes, NoRuleOfTheStorePlaysASourceTwiceOnAnOutput) {
    auto store = makeStore(PatchConfig{
        .id = kPatch,
        .name = "Spuren",
        .sources = {inLane(device("mic"), 0)},
        .sinks = {inLane(device("phones"), 0)},
        .routes = {RouteConfig{.fromSource = "mic", .toUID = kOwn}, RouteConfig{.fromPair = 0, .toUID = "phones"}},
        .routesMigrated = true,
        .laneRoutesMigrated = true});
    publishOwnDevice(*store);
    showDevices(*store);
    const auto rule = [&](const char* name, const std::function<void()>& apply) {
        apply();
        EXPECT_THAT(heardTwice(*store), IsEmpty()) << name;
    };
    rule("a new source", [&] { store->addAppSource("org.example.game", "Spiel"); });
    rule("a new output", [&] { store->addSink("spk"); });
    rule("a lane added", [&] { store->setSinkPairCount(kOwn, 2); });
    EXPECT_EQ(store->document().source("org.example.game")->laneIndex, 1);
    EXPECT_EQ(store->document().sink("spk")->laneIndex, 1);
    rule("a new chain", [&] { store->addChain(); });
    const UUID chain = store->chains().back().id;
    rule("a source put on a chain", [&] { store->setSourceChain("mic", chain); });
    EXPECT_THAT(cables(*store), ::testing::Each(::testing::Not(::testing::StartsWith("mic>"))));
    rule("a new source", [&] { store->addAppSource("org.example.music", "Musik"); });
    rule("a new output", [&] { store->addSink("hdmi"); });
    rule("a lane added", [&] { store->setSinkPairCount(kOwn, 3); });
    EXPECT_EQ(store->document().sink("hdmi")->laneIndex, 2);

    // A cable the user draws where a lane carries the source is heard alone, in the lane's place.
    store->ensureRoute("org.example.game", std::nullopt, std::nullopt, "spk", 0);
    store->addAppSource("org.example.radio", "Radio");
    store->setSinkPairCount(kOwn, 4);
    EXPECT_THAT(heardTwice(*store), IsEmpty());
}

// A lane and a route of its own that carry one source to one output pair: the output hears it by one
// way, the one whose cables a higher hand made (the user's, the lane rule's, another rule's), the lane where
// both are equal; both only where the user cabled both. A lane whose pair is muted carries nothing.
TEST_F(GraphStoreLanes, AnOutputHearsASourceByTheWayTheHigherHandCabled) {
    using Maker = RouteConfig::Maker;
    struct Row {
        const char* what;
        std::optional<Maker> direct;
        Maker lane;
        bool pairMuted;
        std::vector<float> heard;  // the gains of the crosspoints from the source's bus to spk's left channel
    };
    const std::vector<Row> rows{
        {"a rule's route beside the lane's", Maker::rule, Maker::lane, false, {0.25f}},
        {"the user's route beside the lane's", Maker::user, Maker::lane, false, {0.5f}},
        {"a rule's route beside the user's lane", Maker::rule, Maker::user, false, {0.25f}},
        {"the user's cables on both ways", Maker::user, Maker::user, false, {0.5f, 0.25f}},
        {"a rule's route beside a muted lane", Maker::rule, Maker::lane, true, {0.5f}},
        {"the lane alone", std::nullopt, Maker::lane, false, {0.25f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<RouteConfig> routes{RouteConfig{.fromSource = "d", .toUID = kOwn, .madeBy = Maker::lane},
                                        RouteConfig{.fromPair = 0, .toUID = "spk", .gain = 0.25f, .madeBy = row.lane}};
        if (row.direct) routes.push_back(RouteConfig{.fromSource = "d", .toUID = "spk", .gain = 0.5f, .madeBy = *row.direct});
        PatchEndpoint own{.uid = kOwn};
        if (row.pairMuted) own.pairMuted = {0};
        auto store = lanes({inLane(device("d"), 0)}, {inLane(device("spk"), 0), own}, routes);
        test::internals(*store).layOutForEverySource();
        const int bus = test::internals(*store).engineDirectBuses().at("d");
        std::vector<float> heard;
        for (const auto& x : test::internals(*store).resolveRoutes())
            if (x.busIndex == bus && x.targetIndex == 0 && x.toChannel == MatrixRoute::Channel::left) heard.push_back(x.gain);
        EXPECT_EQ(heard, row.heard);
    }
}

}  // namespace
}  // namespace fw
