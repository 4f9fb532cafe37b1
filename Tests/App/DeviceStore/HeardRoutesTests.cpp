// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/Support/DevicesStoreFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

constexpr const char* kGame = "org.example.player7";

/// What a running patch plays where, heard: a tone in the microphone, measured at an output after every
/// step of the user's. The game is a program that does not run: a source that plays nothing.
class HeardRoutesTest : public test::DevicesStoreTest {
protected:
    HeardRoutesTest() {
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("phones"));
        addDevice(outputDevice("hdmi"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    /// The patch stored as given and started, as a restart brings it back.
    GraphStore& started(PatchConfig config) {
        config.running = true;
        config.routesMigrated = true;
        config.laneRoutesMigrated = true;
        writeDevicesFile({config});
        store = makeDevices();
        store->requestMicAndRefreshAll();
        VirtualTime::advance(3s);
        GraphStore& patch = *store->devices().front();
        EXPECT_TRUE(patch.isRunning());
        return patch;
    }
    /// A rebuild or a matrix change heard.
    static void settle() { VirtualTime::advance(500ms); }

    static RouteConfig route(std::optional<std::string> from, std::string to, int pair = 0) {
        return RouteConfig{.fromSource = std::move(from), .toUID = std::move(to), .toPair = pair};
    }
    static PatchEndpoint inLane(PatchEndpoint endpoint, int lane) {
        endpoint.laneIndex = lane;
        return endpoint;
    }
    static std::string own(const PatchConfig& config) { return "FW-" + config.id.uuidString(); }
    static PatchEndpoint ownDevice(const PatchConfig& config, int pairs) {
        return PatchEndpoint{.uid = own(config), .pairCount = pairs};
    }

    std::unique_ptr<DevicesStore> store;
};

/// One thing a user does, and what the outputs play before and after it.
struct Case {
    const char* name;
    /// The patch as stored, then started.
    std::function<PatchConfig()> patch;
    /// What the user does at step 0, 1, …: false once there is nothing more to do. The level is measured
    /// after each step.
    std::function<bool(GraphStore&, int)> step;
    /// The output and what its first channel plays of the microphone at the start and after each step.
    const char* output;
    std::vector<float> heard;
};

TEST_F(HeardRoutesTest, WhatIsHeardChangesOnlyWhereTheUserActs) {
    const float tone = kSineRMS;
    const std::vector<Case> cases = {
        {"1: a card moved moves no other card into a lane",
         [] {
             // A new patch after its first start: the microphone and the headphones stand over lane 0
             // without being in it; the user turned the microphone down on the headphones.
             PatchConfig p{.name = "P", .sources = {device("mic"), program(kGame)}, .sinks = {device("phones")}};
             auto turnedDown = route("mic", "phones");
             turnedDown.gain = 0.5f;
             p.routes = {turnedDown, route(kGame, "phones"), route("mic", own(p)), route(kGame, own(p))};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) patch.placeCard(ElementRef::source(kGame), 3);
             return step < 1;
         },
         "phones", {0.5f * tone, 0.5f * tone}},
        {"2: a lane added and taken away again gives back the user's cable",
         [] {
             // The microphone and the headphones stand in column 1: the lane a second pair brings.
             PatchConfig p{.name = "P", .sources = {program(kGame), device("mic")}, .sinks = {device("hdmi"), device("phones")}};
             p.routes = {route(kGame, "hdmi"), route(kGame, own(p)), route("mic", own(p))};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) patch.ensureRoute("mic", std::nullopt, std::nullopt, "phones", 0);
             if (step == 1) patch.setSinkPairCount(patch.ownDeviceUID(), 2);
             if (step == 2) patch.setSinkPairCount(patch.ownDeviceUID(), 1);
             return step < 3;
         },
         "phones", {0, tone, tone, tone}},
        {"3: a lane whose pair is muted takes no route's place",
         [] {
             PatchConfig p{.name = "P", .sources = {device("mic")}, .sinks = {device("phones")}};
             p.routes = {route("mic", "phones"), route("mic", own(p))};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) patch.setPairMuted(patch.ownDeviceUID(), 0, true);
             if (step == 1) patch.placeCard(ElementRef::output("phones"), 0);
             if (step == 2) patch.placeCard(ElementRef::source("mic"), 0);
             return step < 3;
         },
         "phones", {tone, tone, tone, tone}},
        {"4: a scene that raises the lane count plays as it was recorded",
         [] {
             // The microphone and the headphones stand in column 1: the lane a second pair brings.
             PatchConfig p{.name = "P", .sources = {program(kGame), device("mic")}, .sinks = {device("hdmi"), device("phones")}};
             p.routes = {route(kGame, "hdmi"), route("mic", "phones"), route(kGame, own(p)), route("mic", own(p))};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) {
                 PatchConfig scene = patch.snapshot();
                 scene.sinks.back().pairCount = 2;
                 patch.applyScene(scene);
                 EXPECT_EQ(patch.routes(), scene.routes);
                 for (std::size_t i = 0; i < scene.sources.size(); ++i)
                     EXPECT_EQ(patch.sources()[i].laneIndex, scene.sources[i].laneIndex);
                 for (std::size_t i = 0; i < scene.sinks.size(); ++i)
                     EXPECT_EQ(patch.sinks()[i].laneIndex, scene.sinks[i].laneIndex);
             }
             return step < 1;
         },
         "phones", {kSineRMS, kSineRMS}},
        {"5: a group shares its members' routes without changing what a lane plays, nor a chained member's",
         [] {
             // The microphone reaches the headphones through lane 0 only, turned down there; the game by a
             // route of its own; a second microphone runs through a chain.
             PatchConfig p{.name = "P",
                           .sources = {inLane(device("mic"), 0), program(kGame), device("mic2")},
                           .sinks = {inLane(device("phones"), 0), device("hdmi")}};
             const UUID chain = UUID::random();
             p.chains = {PatchConfig::Chain{.id = chain, .name = "Stimme"}};
             p.sources[2].chainID = chain;
             RouteConfig monitor{.fromPair = 0, .toUID = "phones", .gain = 0.5f, .madeBy = RouteConfig::Maker::user};
             p.routes = {route("mic", own(p)), monitor, route(kGame, "phones"), RouteConfig{.fromChain = chain, .toUID = "hdmi"}};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) patch.createLinkGroup(LinkGroup::Kind::source, std::nullopt, {"mic", kGame, "mic2"});
             return step < 1;
         },
         "phones", {0.5f * kSineRMS, 0.5f * kSineRMS}},
        {"6: a chain's cable put down on a source keeps that source where its chain took it",
         [] {
             // The microphone runs through a chain to the headphones; the chain's cable to the HDMI output
             // is picked up and put down on the microphone.
             PatchConfig p{.name = "P", .sources = {device("mic")}, .sinks = {device("phones"), device("hdmi")}};
             const UUID chain = UUID::random();
             p.chains = {PatchConfig::Chain{.id = chain, .name = "Stimme"}};
             p.sources[0].chainID = chain;
             p.routes = {RouteConfig{.fromChain = chain, .toUID = "phones"}, RouteConfig{.fromChain = chain, .toUID = "hdmi"},
                         RouteConfig{.fromChain = chain, .toUID = own(p)}};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) {
                 // As the cable layer's replug does: cut, then joined from the microphone to the output.
                 const RouteConfig toHDMI = patch.routes()[1];
                 patch.removeRoute(toHDMI.id);
                 patch.setSourceChain("mic", std::nullopt);
                 patch.ensureRoute("mic", std::nullopt, std::nullopt, "hdmi", 0);
                 EXPECT_TRUE(std::any_of(patch.routes().begin(), patch.routes().end(), [&](const RouteConfig& r) {
                     return r.fromSource == "mic" && r.toUID == patch.ownDeviceUID();
                 })) << "the microphone still reaches the patch's own device";
             }
             return step < 1;
         },
         "phones", {tone, tone}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GraphStore& patch = started(c.patch());
        settle();
        std::vector<float> heard{level(c.output, 0)};
        for (int step = 0; c.step(patch, step); ++step) {
            settle();
            heard.push_back(level(c.output, 0));
        }
        ASSERT_EQ(heard.size(), c.heard.size());
        for (std::size_t i = 0; i < heard.size(); ++i) EXPECT_NEAR(heard[i], c.heard[i], 3e-3f) << "after step " << i;

        // What the user left is what a restart plays.
        const auto routes = patch.routes();
        lifecycle.willTerminate();
        const auto file = devicesFileText();
        store.reset();
        store = makeDevices();
        store->requestMicAndRefreshAll();
        VirtualTime::advance(3s);
        EXPECT_EQ(store->devices().front()->routes(), routes);
        EXPECT_EQ(devicesFileText(), file);
        EXPECT_NEAR(level(c.output, 0), c.heard.back(), 3e-3f) << "after a restart";
        store.reset();
        std::filesystem::remove(devicesFile());
    }
}

}  // namespace
}  // namespace fw
