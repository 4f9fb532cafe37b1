// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <vector>

#include "App/PatchModel/PatchConfig.hpp"
#include "CoreAudio/SimulatedHardware.hpp"

namespace fw::test {

/// A busy patch for the flow graph: twelve sources (nine microphones and interfaces, two programs, all
/// system audio), three chains, six outputs and four lanes, with routes into chains, outputs and lanes
/// and two lanes heard on outputs. Its devices go on the simulated hardware first.
struct DenseFlowPatch {
    // The patch's own device takes its UID from this text too, through ownUID(), so both change
    // together.
    static constexpr const char* patchID = "7D2E9A10-0000-4000-8000-000000000041";

    // Counts from 0 while the name counts from 1: input(0) is "Eingang-1". addDevices() and
    // config() both take their UIDs from here, which is what ties an endpoint to its device.
    static std::string input(int i) { return "Eingang-" + std::to_string(i + 1); }
    static std::string output(int j) { return "Ausgang-" + std::to_string(j + 1); }
    static std::string ownUID() { return std::string("FW-") + patchID; }

    static void addDevices(SimulatedHardware& hardware) {
        for (int i = 0; i < 9; ++i) {
            SimulatedDeviceSpec device;
            device.uid = input(i);
            device.name = i == 0 ? "Podcast-Mikro" : i == 1 ? "Gast-Mikro" : "Eingang " + std::to_string(i + 1);
            // Inputs 2, 5 and 8 get a 2 and the other six a 1, so the patch mixes both widths.
            device.inputStreams = {i % 3 == 2 ? 2u : 1u};
            hardware.addDevice(device);
        }
        for (int j = 0; j < 6; ++j) {
            SimulatedDeviceSpec device;
            device.uid = output(j);
            device.name = j == 0 ? "Lautsprecher" : j == 1 ? "Kopfhörer" : "Ausgang " + std::to_string(j + 1);
            device.outputStreams = {2};
            hardware.addDevice(device);
        }
    }

    // Builds the same patch on each call, with fixed IDs. Endpoints come first and routes last,
    // and the routes refer to the endpoints by UID, chain ID or pair number.
    static PatchConfig config() {
        PatchConfig config;
        // The result is dereferenced at once, so `patchID` must stay a well-formed UUID; the same
        // goes for the chain IDs below.
        config.id = *UUID::fromString(patchID);
        config.name = "Sendung";
        config.routesMigrated = true;
        config.laneRoutesMigrated = true;
        const UUID chains[3] = {*UUID::fromString("7D2E9A10-0000-4000-8000-0000000000C1"),
                                *UUID::fromString("7D2E9A10-0000-4000-8000-0000000000C2"),
                                *UUID::fromString("7D2E9A10-0000-4000-8000-0000000000C3")};
        const char* names[3] = {"Stimme", "Gäste", "Musik"};
        for (int k = 0; k < 3; ++k) config.chains.push_back(PatchConfig::Chain{.id = chains[k], .name = names[k]});
        for (int i = 0; i < 9; ++i) {
            PatchEndpoint source{.uid = input(i)};
            // Inputs 0 and 1 join the first chain and 2 to 5 the second, by chain ID and without a
            // route entry. Inputs 6 to 8 stay out of the chains and get direct routes below.
            if (i < 6) source.chainID = chains[i < 2 ? 0 : 1];
            config.sources.push_back(source);
        }
        config.sources.push_back(PatchEndpoint{.uid = "org.example.player7", .kind = PatchEndpoint::Kind::app,
                                               .displayName = "Musik", .chainID = chains[2]});
        config.sources.push_back(PatchEndpoint{.uid = "org.example.player8", .kind = PatchEndpoint::Kind::app,
                                               .displayName = "Browser"});
        config.sources.push_back(PatchEndpoint{.uid = "fw.system-audio", .kind = PatchEndpoint::Kind::app});
        for (int j = 0; j < 6; ++j) config.sinks.push_back(PatchEndpoint{.uid = output(j)});
        // The patch's own device is a sink next to the six outputs. Its four pairs are the lanes,
        // so `toPair` may run from 0 to 3.
        config.sinks.push_back(PatchEndpoint{.uid = ownUID(), .pairCount = 4});
        // Each call below fills exactly one of source, chain and pair, which says where the route
        // starts. `toPair` matters for the lanes; routes to the outputs leave it at 0.
        const auto route = [&](std::optional<std::string> source, std::optional<UUID> chain, std::optional<int> pair,
                               std::string to, int toPair = 0) {
            RouteConfig r;
            r.fromSource = std::move(source);
            r.fromChain = chain;
            r.fromPair = pair;
            r.toUID = std::move(to);
            r.toPair = toPair;
            config.routes.push_back(r);
        };
        route(std::nullopt, chains[0], std::nullopt, output(0));
        // Chains 0 to 2 feed lanes 0 to 2, and input 8 feeds lane 3 further down, so each lane has
        // one feed.
        route(std::nullopt, chains[0], std::nullopt, ownUID(), 0);
        route(std::nullopt, chains[1], std::nullopt, ownUID(), 1);
        route(std::nullopt, chains[2], std::nullopt, output(1));
        route(std::nullopt, chains[2], std::nullopt, ownUID(), 2);
        route(input(6), std::nullopt, std::nullopt, output(2));
        route(input(7), std::nullopt, std::nullopt, output(3));
        route(input(8), std::nullopt, std::nullopt, ownUID(), 3);
        route("org.example.player8", std::nullopt, std::nullopt, output(4));
        route("fw.system-audio", std::nullopt, std::nullopt, output(5));
        // These two start at a lane. Output 1 thus hears lane 0 besides the third chain, and
        // output 5 hears lane 2 besides the system audio.
        route(std::nullopt, std::nullopt, 0, output(1));
        route(std::nullopt, std::nullopt, 2, output(5));
        return config;
    }
};

}  // namespace fw::test
