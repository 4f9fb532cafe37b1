// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <benchmark/benchmark.h>

#include <string>

#include "UI/Graph/Cables/CableOverlayModel.hpp"

// The cable layer of a large patch: 60 cards in four rows (24 sources, 12 chains, 18 outputs, 6 lanes)
// and 200 cables between them, in vertical flow. Routing is the router alone; the full recompute adds
// the rounded routes, junctions and bridges the layer caches.

namespace fw {
namespace {

// Builds the same patch on every call, so runs can be compared. The router benchmark derives the
// port points once and then times routedLines() alone. The other two go through a
// CableOverlayModel and read its route cache in each pass, one after changing the grid gap and one
// after changing only the hovered cable.
CableOverlayInputs largePatch() {
    CableOverlayInputs inputs;
    // Cards are 120 wide and start 140 apart, which leaves 20 between neighbours.
    auto row = [&](const char* prefix, const char* suffix, int count, double y) {
        for (int i = 0; i < count; ++i) {
            const std::string id = prefix + std::to_string(i) + suffix;
            const double x = 20 + i * 140.0;
            inputs.zones[id] = {x, y, 120, 100};
            inputs.anchors[id] = {x + 60, y};
            // A chain has two ports on one card, so the same rectangle is entered under a second
            // id with its anchor on the bottom edge.
            if (std::string(prefix) == "ch") {
                inputs.zones["ch" + std::to_string(i) + ".out"] = {x, y, 120, 100};
                inputs.anchors["ch" + std::to_string(i) + ".out"] = {x + 60, y + 100};
            }
        }
    };
    row("src", ".out", 24, 0);
    row("ch", ".in", 12, 200);
    row("out", ".in", 18, 400);
    row("pair", ".in", 6, 600);
    int made = 0;
    for (int s = 0; s < 24 && made < 200; ++s) {
        auto add = [&](std::string from, std::string to) {
            // The loops would make 12 × 9 + 12 × 8 = 204 cables. The cap is reached at the last
            // source, which gets four of its eight.
            if (made == 200) return;
            Cable cable;
            cable.from = std::move(from);
            cable.to = std::move(to);
            cable.cuttable = true;
            cable.active = true;
            inputs.cables.push_back(cable);
            ++made;
        };
        const std::string src = "src" + std::to_string(s) + ".out";
        add(src, "ch" + std::to_string(s % 12) + ".in");
        // Steps of 5 modulo 18 do not repeat within six, so a source reaches six different
        // outputs: source 1 gets 7, 12, 17, 4, 9 and 14.
        for (int k = 0; k < 6; ++k) add(src, "out" + std::to_string((s * 7 + k * 5) % 18) + ".in");
        add(src, "pair" + std::to_string(s % 6) + ".in");
        if (s < 12) add("ch" + std::to_string(s) + ".out", "out" + std::to_string((s * 5) % 18) + ".in");
    }
    return inputs;
}

void BM_CableRouter200Cables60Cards(benchmark::State& state) {
    const auto inputs = largePatch();
    const auto points = CableOverlayModel::derivePortPoints(inputs.anchors, inputs.zones, true);
    const CableGeometry geometry(inputs.cables, GraphFlowDirection::down, 32, inputs.fedPairs);
    for (auto _ : state) benchmark::DoNotOptimize(geometry.routedLines(points, inputs.zones));
    state.counters["cables"] = static_cast<double>(inputs.cables.size());
}
BENCHMARK(BM_CableRouter200Cables60Cards)->Unit(benchmark::kMicrosecond);

void BM_CableLayerRecompute200Cables60Cards(benchmark::State& state) {
    auto inputs = largePatch();
    CableOverlayModel model;
    // Holds the whole patch: the last source card ends at 20 + 23 × 140 + 120 = 3360 and the
    // lowest row at 700.
    model.setSize({3500, 800});
    double gap = 32;
    for (auto _ : state) {
        // A different gutter each time forces the whole recompute.
        inputs.gridGap = gap;
        gap = gap == 32 ? 33 : 32;
        model.setInputs(inputs);
        benchmark::DoNotOptimize(model.routeCache().bridges.size());
    }
    state.counters["bridges"] = static_cast<double>(model.routeCache().bridges.size());
}
BENCHMARK(BM_CableLayerRecompute200Cables60Cards)->Unit(benchmark::kMicrosecond);

void BM_CableLayerHoverChange(benchmark::State& state) {
    const auto inputs = largePatch();
    CableOverlayModel model;
    model.setSize({3500, 800});
    model.setInputs(inputs);
    // Asks for the routes once before the loop, so the first timed pass does not include computing
    // them from nothing.
    model.routeCache();
    std::size_t i = 0;
    for (auto _ : state) {
        // Moves on to the next cable in each pass and starts over after the last, so the hovered
        // cable differs from the one before.
        model.state().hovered = inputs.cables[i++ % inputs.cables.size()].id();
        benchmark::DoNotOptimize(model.routeCache().bridges.size());
    }
}
BENCHMARK(BM_CableLayerHoverChange)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace fw
