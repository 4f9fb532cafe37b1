// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>

#include "App/Support/GraphStoreFixture.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/Paths.hpp"
#include "UI/Graph/Pane/GraphCableActions.hpp"
#include "UI/Graph/Pane/GraphCardGrid.hpp"

// What the graph pane does with the cable layer's requests, against a patch store on the simulated
// hardware: the routes and plugs each request leaves, what is heard, and the card grid's lanes.

namespace fw {
namespace {

using namespace std::chrono_literals;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000140");
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000140";
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000001C4");

class GraphCableActionsTest : public test::GraphStoreTest {
protected:
    GraphCableActionsTest() {
        addDevice(inputDevice("mic"));
        addDevice(inputDevice("headset", 2));
        addDevice(outputDevice("spk"));
        addDevice(outputDevice("phones"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    /// Sources mic (src0, mono, in the chain), headset (src1, stereo); chain ch0; outputs spk (out0)
    /// and phones (out1, unplugged); the own device with two lanes.
    std::unique_ptr<GraphStore> patch(std::vector<RouteConfig> routes = {}) {
        PatchEndpoint mic = device("mic");
        mic.chainID = kChain;
        PatchEndpoint phones = device("phones");
        phones.connected = false;
        auto store = makeStore(PatchConfig{.id = kPatch,
                                           .name = "P",
                                           .sources = {mic, device("headset")},
                                           .sinks = {device("spk"), phones, PatchEndpoint{.uid = kOwn, .pairCount = 2}},
                                           .chains = {PatchConfig::Chain{.id = kChain, .name = "Stimme"}},
                                           .routes = std::move(routes),
                                           .routesMigrated = true,
                                           .laneRoutesMigrated = true});
        showDevices(*store);
        return store;
    }

    /// Each route as "origin>target:pair", sorted; the origin a source uid, "chain" or "pair<n>".
    static std::vector<std::string> routes(const GraphStore& store) {
        std::vector<std::string> result;
        for (const auto& r : store.routes()) {
            const std::string origin = r.fromSource  ? *r.fromSource
                                       : r.fromChain ? std::string("chain")
                                                     : "pair" + std::to_string(r.fromPair.value_or(-1));
            result.push_back(origin + ">" + (r.toUID == kOwn ? "own" : r.toUID) + ":" + std::to_string(r.toPair));
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    static const PatchEndpoint& endpoint(const std::vector<PatchEndpoint>& list, const std::string& uid) {
        return *std::find_if(list.begin(), list.end(), [&](const PatchEndpoint& e) { return e.uid == uid; });
    }

    static RouteConfig route(std::optional<std::string> source, std::optional<UUID> chain, std::string to, int pair = 0) {
        RouteConfig r;
        r.fromSource = std::move(source);
        r.fromChain = chain;
        r.toUID = std::move(to);
        r.toPair = pair;
        return r;
    }
};

TEST_F(GraphCableActionsTest, ConnectingTwoPortsMakesWhatTheirKindsAllow) {
    struct Case {
        std::string from, to;
        std::vector<std::string> routes;
        std::optional<std::string> micChain;  // "chain" or none
        bool phonesPlugged = false;
    };
    const std::vector<Case> cases{
        {"ch0.out", "out1.in", {"chain>phones:0"}, "chain", true},
        {"out1.in", "ch0.out", {"chain>phones:0"}, "chain", true},
        {"src1.out", "ch0.out", {}, "chain"},  // a source joins the chain; no route
        {"src0.out", "pair1.in", {"mic>own:1"}, std::nullopt},  // leaves its chain for the lane
        {"src1.out", "out1.in", {"headset>phones:0"}, "chain", true},
        {"pair1.in", "out0.in", {"pair1>spk:0"}, "chain"},
        {"pair1.out", "out0.in", {"pair1>spk:0"}, "chain"},
        {"out1.monitor", "pair0.in", {"pair0>phones:0"}, "chain", true},
        {"ch0.out", "pair0.in", {"chain>own:0"}, "chain"},
        {"pair0.in", "pair1.in", {}, "chain"},
        {"ch0.in", "ch0.out", {}, "chain"},
        {"src9.out", "src0.out", {}, "chain"},  // the first source id decides, and names nothing
        {"out1.in", "src7.out", {}, "chain", true},  // an output alone is plugged in
    };
    for (const auto& c : cases) {
        auto store = patch();
        GraphCableActions::connectPorts(*store, c.from, c.to);
        const std::string what = c.from + " " + c.to;
        EXPECT_EQ(routes(*store), c.routes) << what;
        EXPECT_EQ(endpoint(store->sources(), "mic").chainID.has_value(), c.micChain.has_value()) << what;
        EXPECT_EQ(endpoint(store->sinks(), "phones").connected, c.phonesPlugged) << what;
    }
    auto store = patch();
    GraphCableActions::connectPorts(*store, "src1.out", "ch0.in");
    EXPECT_EQ(endpoint(store->sources(), "headset").chainID, kChain);
}

TEST_F(GraphCableActionsTest, CuttingOptionClickingAndScrolling) {
    auto store = patch({route(std::nullopt, kChain, "spk"), route("headset", std::nullopt, "spk")});
    const UUID chainRoute = store->routes()[0].id;
    const UUID headsetRoute = store->routes()[1].id;
    auto cable = [](std::string from, std::string to, std::optional<UUID> routeID, bool stereo) {
        Cable c;
        c.from = std::move(from);
        c.to = std::move(to);
        c.routeID = routeID;
        c.stereo = stereo;
        c.cuttable = true;
        return c;
    };

    // A source's cable into its chain unplugs it; the assignment stays, and joining again plugs it in.
    GraphCableActions::cutCable(*store, cable("src0.out", "ch0.in", std::nullopt, false));
    EXPECT_FALSE(endpoint(store->sources(), "mic").connected);
    EXPECT_EQ(endpoint(store->sources(), "mic").chainID, kChain);
    GraphCableActions::connectPorts(*store, "src0.out", "ch0.in");
    EXPECT_TRUE(endpoint(store->sources(), "mic").connected);

    // Option: a route steps its channels; a mono source's chain cable does nothing, a stereo one's
    // steps the source's own gains.
    GraphCableActions::altCut(*store, cable("ch0.out", "out0.in", chainRoute, true));
    EXPECT_EQ(store->routes()[0].fromChannel, "left");
    GraphCableActions::altCut(*store, cable("src0.out", "ch0.in", std::nullopt, false));
    EXPECT_EQ(endpoint(store->sources(), "mic").gainR, 1.0f);
    GraphCableActions::altCut(*store, cable("src1.out", "ch0.in", std::nullopt, true));
    EXPECT_EQ(endpoint(store->sources(), "headset").gainR, 0.0f);

    // The wheel moves a route's fader; a cable without a route takes none.
    GraphCableActions::adjustGain(*store, cable("src1.out", "out0.in", headsetRoute, true), -0.03f * 10);
    EXPECT_NEAR(store->routes()[1].gain, 0.7f * 0.7f * 0.7f, 1e-4f);
    GraphCableActions::adjustGain(*store, cable("src0.out", "ch0.in", std::nullopt, false), -0.5f);
    EXPECT_EQ(endpoint(store->sources(), "mic").gainL, 1.0f);

    GraphCableActions::cutCable(*store, cable("src1.out", "out0.in", headsetRoute, true));
    EXPECT_EQ(routes(*store), std::vector<std::string>{"chain>spk:0"});
}

// Moving a cable's end from one output to another moves its route with what the user set on it.
TEST_F(GraphCableActionsTest, AReplugKeepsTheRoutesGainMuteAndChannels) {
    auto store = patch({route("headset", std::nullopt, "spk")});
    const UUID id = store->routes()[0].id;
    store->updateRoute(id, std::string("left"), std::nullopt, 0.5f, std::nullopt);
    store->setRouteMuted(id, true);
    Cable cable;
    cable.from = "src1.out";
    cable.to = "out0.in";
    cable.routeID = id;
    GraphCableActions::replug(*store, cable, "src1.out", "out1.in");
    ASSERT_EQ(routes(*store), std::vector<std::string>{"headset>phones:0"});
    const RouteConfig& moved = store->routes()[0];
    EXPECT_EQ(moved.gain, 0.5f);
    EXPECT_TRUE(moved.muted);
    EXPECT_EQ(moved.fromChannel, "left");
}

// A route made on a running patch is heard at once; cutting it silences the output again.
TEST_F(GraphCableActionsTest, ARouteMadeOnARunningPatchIsHeardAtOnce) {
    auto store = patch();
    store->setSourceChain("mic", std::nullopt);
    start(*store);
    ASSERT_TRUE(store->isRunning());
    EXPECT_LT(level("spk", 0), 1e-4f);

    GraphCableActions::connectPorts(*store, "src0.out", "out0.in");
    EXPECT_TRUE(store->isRunning()) << "no rebuild";
    VirtualTime::advance(120ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);

    Cable cable;
    cable.from = "src0.out";
    cable.to = "out0.in";
    cable.routeID = store->routes()[0].id;
    // The route's gain ramps down; the last tenth of a second is silent once the ramp is over.
    GraphCableActions::cutCable(*store, cable);
    VirtualTime::advance(300ms);
    EXPECT_LT(level("spk", 0), 1e-4f);
}

// A card's column decides its lane: the first columns stand over the own device's lanes.
TEST_F(GraphCableActionsTest, CardColumnsGiveSourcesTheirLanesAndSurviveARestart) {
    auto store = patch();
    store->setSourceChain("mic", std::nullopt);
    const GraphCardGrid grid(kPatch, GraphCardDensity::full, true, 32);
    grid.syncSourceLanes(*store);
    EXPECT_EQ(routes(*store), (std::vector<std::string>{"headset>own:1", "mic>own:0", "pair0>spk:0", "pair1>phones:0"}));
    EXPECT_EQ(endpoint(store->sinks(), "spk").laneIndex, 0);

    // The headset moved past the lanes leaves its lane; the speakers moved to column 1 take lane 1.
    EXPECT_TRUE(grid.moveGridCard(GraphPatch::of(*store), "source|headset", {0, 4}));
    EXPECT_TRUE(grid.moveGridCard(GraphPatch::of(*store), "output|spk", {2, 1}));
    grid.syncSourceLanes(*store);
    EXPECT_EQ(routes(*store), (std::vector<std::string>{"mic>own:0", "pair0>phones:0", "pair1>spk:0"}));

    // Read back from the settings file, as at the next start.
    UserDefaults::standard().flush();  // the quit before the restart
    UserDefaults::standard().reopen(Paths::configuration() / "defaults.json");
    const auto cells = grid.allGridCells(GraphPatch::of(*store));
    const std::map<std::string, GraphGridDropTarget> byKey(cells.begin(), cells.end());
    EXPECT_EQ(byKey.at("source|headset"), (GraphGridDropTarget{0, 4}));
    EXPECT_EQ(byKey.at("output|spk"), (GraphGridDropTarget{2, 1}));
    EXPECT_EQ(byKey.at("output|phones"), (GraphGridDropTarget{2, 0}));
}

}  // namespace
}  // namespace fw
