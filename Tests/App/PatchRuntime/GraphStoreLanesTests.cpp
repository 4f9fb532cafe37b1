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
using ::testing::UnorderedElementsAre;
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
        // The own device with three lanes, unless one is given.
        if (std::none_of(sinks.begin(), sinks.end(), [](const PatchEndpoint& k) { return k.uid == kOwn; }))
            sinks.push_back(PatchEndpoint{.uid = kOwn, .pairCount = 3});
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

    /// The sources the own device's pair plays, by the ways the store hands an engine.
    static std::vector<std::string> heardOn(const GraphStore& store, int pair) {
        std::set<std::string> result;
        const auto plan = Routing::plan(store.document());
        for (const auto& way : plan.ways) {
            const RouteConfig& r = store.routes()[way.route];
            if (!way.monitor && way.source && r.toUID == kOwn && r.toPair == pair) result.insert(*way.source);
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

// A chain is assigned to the whole group; the sources' own routes stay (they rest while the chain carries
// the sources) and play again as they leave it.
TEST_F(GraphStoreLanes, AChainIsAssignedToTheWholeGroupAndItsSourcesRoutesRest) {
    auto store = lanes({RouteConfig{.fromSource = "a", .toUID = "spk"}, RouteConfig{.fromSource = "d", .toUID = "spk"},
                        RouteConfig{.fromChain = kChain, .toUID = "spk"}});
    const auto routes = store->routes();
    store->setSourceChain("b", kChain);
    EXPECT_THAT(chainsOf(*store), ElementsAre(kChain, kChain, kChain, std::nullopt));
    EXPECT_EQ(store->routes(), routes);
    EXPECT_THAT(Routing::plan(store->document()).rests,
                ElementsAre(Routing::Rest::chained, Routing::Rest::none, Routing::Rest::none));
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
    EXPECT_EQ(store->routes(), routes);

    // A source outside any group goes alone.
    store->setSourceChain("d", kChain);
    EXPECT_THAT(chainsOf(*store), ElementsAre(std::nullopt, std::nullopt, std::nullopt, kChain));
}

// A chain added in a lane takes the lane's sources, once, with the connect sound and one save; nothing to
// weave changes nothing.
TEST_F(GraphStoreLanes, AChainWovenIntoALaneTakesItsSources) {
    auto store = lanes({device("a"), device("d"), device("e")}, {device("spk"), device("phones")},
                       {RouteConfig{.fromSource = "a", .toUID = "phones"}, RouteConfig{.fromSource = "e", .toUID = "spk"}});
    store->setSourceLane("a", 1);
    store->setSourceLane("d", 1);
    store->setSinkLane("spk", 1);
    mutations = 0;
    sounds.played.clear();
    store->weaveChain(kChain, 1);
    EXPECT_THAT(chainsOf(*store), ElementsAre(kChain, kChain, std::nullopt));
    EXPECT_THAT(cables(*store), ElementsAre("a>phones:0", "chain>own:1", "chain>phones:0", "e>spk:0", "pair1>spk:0"));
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
}

// The lane's cable moves with the card: the lane rule's goes with it, a route of the user's or a default
// one between the same ends stays.
TEST_F(GraphStoreLanes, MovingASourceBetweenLanesMovesItsLaneCable) {
    using Maker = RouteConfig::Maker;
    for (const auto& [madeBy, kept] : {std::pair{Maker::lane, false}, {Maker::rule, true}, {Maker::user, true}}) {
        SCOPED_TRACE(::testing::Message() << "made by " << static_cast<int>(madeBy));
        sounds.played.clear();
        auto store = lanes({inLane(device("d"), 1)}, {device("spk")},
                           {RouteConfig{.fromSource = "d", .toUID = kOwn, .toPair = 1, .madeBy = madeBy}});
        store->setSourceLane("d", 2);
        EXPECT_EQ(store->sources()[0].laneIndex, 2);
        std::vector<std::string> expected{"d>own:2"};
        if (kept) expected.insert(expected.begin(), "d>own:1");
        EXPECT_EQ(cables(*store), expected);
        EXPECT_THAT(sounds.played, ElementsAre(Sound::cableConnected));
        EXPECT_GT(mutations, 0);
    }

    // A chained source: the chain's cable stays while another of its sources is in the lane.
    PatchEndpoint x = device("x"), y = device("y");
    x.chainID = y.chainID = kChain;
    auto store = lanes({x, y}, {device("spk")});
    store->setSourceLane("x", 0);
    store->setSourceLane("y", 0);
    EXPECT_THAT(cables(*store), ElementsAre("chain>own:0"));
    store->setSourceLane("x", std::nullopt);
    EXPECT_THAT(cables(*store), ElementsAre("chain>own:0"));
    store->setSourceLane("y", 2);
    EXPECT_THAT(cables(*store), ElementsAre("chain>own:2"));

    // Unchanged, unknown or no lane any device has: nothing at all.
    mutations = 0;
    store->setSourceLane("y", 2);
    store->setSourceLane("nobody", 1);
    store->setSourceLane("y", 8);
    EXPECT_EQ(mutations, 0);
}

// A group shares its cables: a member's lane carries the group there, and only that member's card is in
// the lane; the group leaves it with that member.
TEST_F(GraphStoreLanes, AGroupMembersLaneCarriesTheGroup) {
    auto store = lanes();
    store->setSourceLane("a", 1);
    EXPECT_THAT(cables(*store), ElementsAre("a>own:1"));
    EXPECT_THAT(sounds.played, ElementsAre(Sound::cableConnected));
    EXPECT_THAT(heardOn(*store, 1), ElementsAre("a", "b", "c"));
    store->setSourceLane("a", std::nullopt);
    EXPECT_THAT(cables(*store), IsEmpty());
    EXPECT_THAT(heardOn(*store, 1), IsEmpty());
}

TEST_F(GraphStoreLanes, AnOutputInALaneMonitorsItsPair) {
    auto store = lanes({device("a")}, {inLane(device("spk"), 2), device("phones")},
                       {RouteConfig{.fromPair = 2, .toUID = "spk", .madeBy = RouteConfig::Maker::lane}});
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

// Placing a card stores its column and puts it into the lane its column stands over, as one change and one
// save: a source alone, an output beside the one in the lane already (outputs share a lane as sources do).
// A restored patch has the columns and lanes back.
TEST_F(GraphStoreLanes, PlacingACardPutsItIntoTheLaneUnderItInOneChange) {
    auto store = lanes({device("mic"), device("headset")}, {device("spk"), device("phones")});
    int changes = 0;
    const auto counted = store->changed.connect([&](const PatchChange&) { ++changes; });

    EXPECT_TRUE(store->placeCard(ElementRef::source("headset"), 1));
    EXPECT_THAT(cables(*store), ElementsAre("headset>own:1"));
    EXPECT_EQ(store->sources()[0].laneIndex, std::nullopt);
    EXPECT_EQ(changes, 1);
    EXPECT_GT(mutations, 0);

    // The speakers into lane 0, then the phones too: both monitor it, the speakers stay where they are.
    EXPECT_TRUE(store->placeCard(ElementRef::output("spk"), 0));
    EXPECT_TRUE(store->placeCard(ElementRef::output("phones"), 0));
    EXPECT_THAT(cables(*store), UnorderedElementsAre("headset>own:1", "pair0>phones:0", "pair0>spk:0"));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(store->sinks()[0].laneIndex, 0);

    // Where it stands already, a source that is gone and an element without a card: no change.
    mutations = 0;
    const auto columns = store->document().cardColumns();
    EXPECT_TRUE(store->placeCard(ElementRef::output("phones"), 0));
    EXPECT_FALSE(store->placeCard(ElementRef::source("gone"), 0));
    EXPECT_FALSE(store->placeCard(ElementRef::route(UUID::random()), 0));
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(mutations, 0);

    auto restored = makeStore(store->snapshot());
    EXPECT_EQ(restored->document().cardColumns(), columns);
    EXPECT_EQ(restored->sources()[1].laneIndex, 1);
    EXPECT_EQ(restored->sinks()[1].laneIndex, 0);
    EXPECT_EQ(restored->routes(), store->routes());
}

// Only the user's moves change a card's lane: sources and outputs coming and going, sources reordered and the
// own device's pair count leave every other card in the lane it is in; a lane that goes rests with its
// cards, and is back with them when it returns.
TEST_F(GraphStoreLanes, NoEditButTheUsersMoveChangesACardsLane) {
    addDevice(outputDevice("spk"));
    addDevice(outputDevice("phones"));
    auto store = lanes({device("mic"), device("game")}, {device("spk")});
    publishOwnDevice(*store);
    showDevices(*store);
    store->setSourceLane("game", 2);
    store->setSinkLane("spk", 2);
    const auto lanesNow = [&] {
        std::vector<std::optional<int>> result;
        for (const auto& e : store->sources()) result.push_back(e.laneIndex);
        for (const auto& e : store->sinks()) result.push_back(e.laneIndex);
        return result;
    };
    const auto before = lanesNow();

    store->addAppSource("org.example.player", "Player");
    store->removeSource("mic");
    store->moveSource(0, 1);
    store->addSink("phones");
    EXPECT_EQ(store->document().source("game")->laneIndex, 2);
    EXPECT_EQ(store->document().source("org.example.player")->laneIndex, std::nullopt);
    EXPECT_EQ(store->document().sink("phones")->laneIndex, std::nullopt);
    EXPECT_THAT(cables(*store), ::testing::IsSupersetOf({"game>own:2", "pair2>spk:0"}));

    // Fewer pairs: lane 2 rests with its cards and cables, and plays again when it returns.
    const auto routes = store->routes();
    store->setSinkPairCount(kOwn, 2);
    EXPECT_EQ(store->routes(), routes);
    EXPECT_EQ(store->document().source("game")->laneIndex, 2);
    EXPECT_THAT(heardOn(*store, 2), IsEmpty());
    store->setSinkPairCount(kOwn, 3);
    EXPECT_EQ(store->routes(), routes);
    EXPECT_THAT(heardOn(*store, 2), ElementsAre("game"));
    EXPECT_NE(lanesNow(), before);
}

// No rule the store applies by itself plays a source twice on an output: a lane that carries a source to an
// output takes the place of the source's own route there, whatever was added or moved.
TEST_F(GraphStoreLanes, NoRuleOfTheStorePlaysASourceTwiceOnAnOutput) {
    auto store = lanes({device("mic")}, {device("phones")});
    store->setSourceLane("mic", 0);
    store->setSinkLane("phones", 0);
    publishOwnDevice(*store);
    showDevices(*store);
    const auto rule = [&](const char* name, const std::function<void()>& apply) {
        apply();
        EXPECT_THAT(heardTwice(*store), IsEmpty()) << name;
    };
    rule("a new source", [&] { store->addAppSource("org.example.game", "Spiel"); });
    rule("a new output", [&] { store->addSink("spk"); });
    rule("the new ones into lane 1", [&] {
        store->setSourceLane("org.example.game", 1);
        store->setSinkLane("spk", 1);
    });
    rule("a new chain", [&] { store->addChain(); });
    const UUID chain = store->chains().back().id;
    rule("a source put on a chain", [&] { store->setSourceChain("mic", chain); });
    rule("a new source", [&] { store->addAppSource("org.example.music", "Musik"); });
    rule("a new output", [&] { store->addSink("hdmi"); });
    rule("a group", [&] { store->createLinkGroup(LinkGroup::Kind::source, std::nullopt, {"org.example.music", "org.example.game"}); });
    rule("a cable of the user's where a lane carries the source", [&] {
        store->ensureRoute("org.example.game", std::nullopt, std::nullopt, "spk", 0);
    });
    rule("fewer and more lanes", [&] {
        store->setSinkPairCount(kOwn, 1);
        store->setSinkPairCount(kOwn, 3);
    });
}

// A lane and a route of its own that carry one source to one output pair: the output hears it through the
// lane, whoever made which cable, and the route rests; a lane whose pair is muted carries it silently, and
// the route stays resting: turning a lane down never brings a louder way in.
TEST_F(GraphStoreLanes, AnOutputHearsASourceThroughTheLaneThatCarriesIt) {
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
        {"the user's route beside the lane's", Maker::user, Maker::lane, false, {0.25f}},
        {"a rule's route beside the user's lane", Maker::rule, Maker::user, false, {0.25f}},
        {"the user's cables on both ways", Maker::user, Maker::user, false, {0.25f}},
        {"a rule's route beside a muted lane", Maker::rule, Maker::lane, true, {0.0f}},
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
