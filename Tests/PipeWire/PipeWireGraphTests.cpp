// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <spa/support/loop.h>

#include "CoreAudio/PipeWire/PipeWireGraph.hpp"
#include "PipeWire/PipeWireTest.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

class PipeWireGraphThreads : public test::PipeWireTest {};

// Who may call into PipeWire: the loop's own thread, and a thread while it holds the loop's lock (taken
// again inside, and given up by a round trip's wait) — no other thread, the lock held elsewhere or not.
TEST_F(PipeWireGraphThreads, OnlyTheLoopThreadAndTheLockHolderMayUseTheGraph) {
    auto graph = PipeWireGraph::connect("ferrowave-thread-check", 2s);
    ASSERT_TRUE(graph);
    const auto elsewhere = [&] {
        bool holds = true;
        std::thread([&] { holds = graph->holdsLoop(); }).join();
        return holds;
    };
    EXPECT_FALSE(graph->holdsLoop());
    EXPECT_FALSE(elsewhere());
    {
        const auto lock = graph->lock();
        EXPECT_TRUE(graph->holdsLoop());
        {
            const auto again = graph->lock();
            EXPECT_TRUE(graph->holdsLoop());
        }
        EXPECT_TRUE(graph->holdsLoop());
        EXPECT_FALSE(elsewhere());
        // While the round trip waits, the lock is free: another thread takes it and gives it back.
        std::atomic<bool> tookIt{false};
        std::thread other([&] {
            const auto lock = graph->lock();
            tookIt = graph->holdsLoop();
        });
        while (!tookIt) ASSERT_TRUE(graph->sync(2s));
        other.join();
        EXPECT_TRUE(tookIt);
        EXPECT_TRUE(graph->holdsLoop());
    }
    EXPECT_FALSE(graph->holdsLoop());

    struct OnLoop {
        PipeWireGraph* graph;
        std::atomic<int> holds{-1};
    } onLoop{graph.get()};
    spa_source* timer = nullptr;
    {
        const auto lock = graph->lock();
        timer = graph->addTimer(
            [](void* data, std::uint64_t) {
                auto* self = static_cast<OnLoop*>(data);
                self->holds = self->graph->holdsLoop() ? 1 : 0;
            },
            &onLoop);
        graph->armTimer(timer, 1ms);
    }
    EXPECT_TRUE(waitUntil([&] { return onLoop.holds >= 0; }));
    EXPECT_EQ(onLoop.holds, 1);
    const auto lock = graph->lock();
    graph->destroySource(timer);
}

}  // namespace
}  // namespace fw
