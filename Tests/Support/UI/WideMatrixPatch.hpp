// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

#include "App/PatchModel/PatchConfig.hpp"
#include "CoreAudio/SimulatedHardware.hpp"

namespace fw::test {

/// A wide matrix: 24 microphones and interfaces, each routed to every one of 12 outputs. Its devices go
/// on the simulated hardware first.
struct WideMatrixPatch {
    // addDevices(), config() and levels() all loop over these counts, so devices, endpoints and
    // levels stay in step. They give 24 × 12 = 288 routes.
    static constexpr int sources = 24;
    static constexpr int outputs = 12;
    static constexpr const char* patchID = "7D2E9A10-0000-4000-8000-000000000066";
    static std::string input(int i) { return "Quelle-" + std::to_string(i + 1); }
    static std::string output(int j) { return "Ziel-" + std::to_string(j + 1); }

    static void addDevices(SimulatedHardware& hardware) {
        for (int i = 0; i < sources; ++i) {
            SimulatedDeviceSpec device;
            device.uid = input(i);
            device.name = "Eingang " + std::to_string(i + 1);
            // Odd indices get a 2 and even ones a 1, so both widths alternate down the matrix.
            device.inputStreams = {i % 2 ? 2u : 1u};
            hardware.addDevice(device);
        }
        for (int j = 0; j < outputs; ++j) {
            SimulatedDeviceSpec device;
            device.uid = output(j);
            device.name = "Ausgang " + std::to_string(j + 1);
            device.outputStreams = {2};
            hardware.addDevice(device);
        }
    }

    static PatchConfig config() {
        PatchConfig config;
        config.id = *UUID::fromString(patchID);
        config.name = "Breit";
        config.routesMigrated = true;
        config.laneRoutesMigrated = true;
        for (int i = 0; i < sources; ++i) config.sources.push_back(PatchEndpoint{.uid = input(i)});
        for (int j = 0; j < outputs; ++j) config.sinks.push_back(PatchEndpoint{.uid = output(j)});
        // The patch's own device is present with one pair, but the loops below send no route to
        // it.
        config.sinks.push_back(PatchEndpoint{.uid = std::string("FW-") + patchID, .pairCount = 1});
        for (int i = 0; i < sources; ++i)
            for (int j = 0; j < outputs; ++j) {
                RouteConfig route;
                route.fromSource = input(i);
                route.toUID = output(j);
                // Gains run from 0 to 1 in steps of 0.125: source 3 to output 7 gives 10 % 9 = 1,
                // so 0.125. The cast comes before the division, which would otherwise cut nearly
                // all of them to 0.
                route.gain = float((i + j) % 9) / 8;
                // Marks the cells along every fifth diagonal, such as source 0 with outputs 0, 5
                // and 10; the others keep the default channel.
                if ((i + j) % 5 == 0) route.fromChannel = RouteConfig::left;
                config.routes.push_back(route);
            }
        return config;
    }

    /// Levels that move with `tick`, for every source.
    static std::map<std::string, std::vector<float>> levels(int tick) {
        std::map<std::string, std::vector<float>> out;
        for (int i = 0; i < sources; ++i) {
            // For ticks from 0 up the level stays within 0 and 0.95 and repeats after 20 ticks.
            // Source 3 at tick 4 gives 25 % 20 = 5, so 0.25 and, on the second channel, 0.75.
            const float l = float((i * 7 + tick) % 20) / 20;
            out[input(i)] = {l, 1 - l};
        }
        return out;
    }
};

}  // namespace fw::test
