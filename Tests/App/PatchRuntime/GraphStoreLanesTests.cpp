// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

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

    /// Each source an output plays twice, as "source>output": two of the routes that carry the source
    /// there, directly, through its chain or forwarded from a pair of the own device.
    static std::vector<std::string> heardTwice(const GraphStore& store) {
        std::vector<std::string> result;
        const auto& routes = store.routes();
        for (const auto& s : store.sources()) {
            const bool chained = s.chainID && store.document().chainIndex(*s.chainID);
            const auto from = [&](const RouteConfig& r) {
                if (r.fromPair) return false;
                return chained ? r.fromChain == s.chainID && !r.fromSource : r.fromSource == s.uid && !r.fromChain;
            };
            for (const auto& sink : store.sinks()) {
                if (sink.uid == kOwn) continue;
                int paths = 0;
                for (const auto& r : routes) {
                    if (!from(r)) continue;
                    if (r.toUID == sink.uid) ++paths;
                    if (r.toUID != kOwn) continue;
                    paths += static_cast<int>(std::count_if(routes.begin(), routes.end(), [&](const RouteConfig& lane) {
                        return lane.fromPair == r.toPair && !lane.fromSource && !lane.fromChain && lane.toUID == sink.uid;
                    }));
                }
                if (paths > 1) result.push_back(s.uid + ">" + sink.uid);
            }
        }
        return result;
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

TEST_F(GraphStoreLanes, MovingASourceBetweenLanesMovesItsUntouchedLaneRoute) {
    // An unchained source: its own route moves; one the user muted stays.
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        auto store = lanes({inLane(device("d"), 0)}, {device("spk")},
                           {RouteConfig{.fromSource = "d", .toUID = kOwn, .toPair = 0, .muted = edited}});
        store->setSourceLane("d", 1);
        EXPECT_EQ(store->sources()[0].laneIndex, 1);
        const std::vector<std::string> kept{"d>own:0", "d>own:1"}, moved{"d>own:1"};
        EXPECT_EQ(cables(*store), edited ? kept : moved);
        EXPECT_GT(mutations, 0);
    }

    // A chained source: the chain's route stays while another of its sources is in the lane.
    PatchEndpoint x = inLane(device("x"), 0), y = inLane(device("y"), 0);
    x.chainID = y.chainID = kChain;
    auto store =
        lanes({x, y}, {device("spk")}, {RouteConfig{.fromChain = kChain, .toUID = kOwn, .toPair = 0}});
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

TEST_F(GraphStoreLanes, AGroupMemberBringsItsGroupIntoALaneAndLeavesAlone) {
    auto store = lanes();
    store->setSourceLane("a", 1);
    EXPECT_THAT(cables(*store), ElementsAre("a>own:1", "b>own:1", "c>own:1"));
    EXPECT_THAT(sounds.played, ElementsAre(Sound::cableConnected));

    store->setSourceLane("a", std::nullopt);
    EXPECT_THAT(cables(*store), ElementsAre("b>own:1", "c>own:1"));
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

    // The headset past the lanes leaves the mic alone in lane 0; the outputs take lanes 0 and 1.
    EXPECT_TRUE(store->placeCard(ElementRef::source("headset"), 4));
    EXPECT_EQ(cables(*store), (std::vector<std::string>{"mic>own:0", "pair0>spk:0", "pair1>phones:0"}));
    EXPECT_EQ(changes, 1);
    EXPECT_GT(mutations, 0);

    // The speakers onto the phones' column swap with them.
    EXPECT_TRUE(store->placeCard(ElementRef::output("spk"), 1));
    EXPECT_EQ(cables(*store), (std::vector<std::string>{"mic>own:0", "pair0>phones:0", "pair1>spk:0"}));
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

// No rule the store applies by itself plays a source twice on an output: the default routes of a new
// source, output or chain leave out what a lane carries there, a card taking a lane takes over the
// untouched cables the lane doubles, and a source put on a chain leaves its own cables at once. A cable
// the user draws stays, even where it doubles one.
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

    store->ensureRoute("org.example.game", std::nullopt, std::nullopt, "spk", 0);
    store->addAppSource("org.example.radio", "Radio");
    store->setSinkPairCount(kOwn, 4);
    EXPECT_THAT(heardTwice(*store), ElementsAre("org.example.game>spk"));
}

}  // namespace
}  // namespace fw
