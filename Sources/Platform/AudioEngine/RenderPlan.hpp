// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace fw {

class AudioNode;
class NodeTap;

/// One node's part of a render plan: where each of its input buses pulls from, what each keeps for its
/// connection, and the taps of its output buses.
struct RenderStep {
    struct Input {
        const RenderStep* source = nullptr;  // null: nothing connected
        std::uint32_t sourceBus = 0;
        void* state = nullptr;
    };

    AudioNode* node = nullptr;
    /// The node's input bus count when the plan was made: the render thread's copy.
    std::uint32_t inputBusCount = 0;
    /// By input bus, up to the highest connected one.
    std::span<const Input> inputs;
    /// By output bus; null where no tap is installed.
    std::span<NodeTap* const> taps;
};

/// An engine's graph as its render thread sees it: every node the output pulls from, each after the
/// nodes it pulls, with the connections resolved. Made on the main queue whenever the graph changes,
/// never changed afterwards, swapped in whole (PlanExchange) and freed on the main queue.
struct RenderPlan {
    std::vector<RenderStep> steps;
    std::vector<RenderStep::Input> inputs;
    std::vector<NodeTap*> taps;
    /// The output node's step; the render pulls its input bus 0.
    const RenderStep* output = nullptr;
    /// The steps that pull from nothing, each with its bus 0's channel count.
    std::vector<std::pair<const RenderStep*, std::uint32_t>> leaves;
    /// Whether the engine may stop rendering the graph while it is silent: no tap hands what it
    /// renders to a worker (which expects a steady stream), and every leaf's bus fits the scratch.
    bool mayRest = false;
    /// The output's sample rate.
    double sampleRate = 48000;
    /// Distinct for every plan an engine makes: the render thread tells a new plan by it.
    std::uint64_t generation = 0;
    /// The nodes, connection states and taps the plan points at, alive until the plan is retired.
    std::vector<std::shared_ptr<const void>> keepAlive;
};

}  // namespace fw
