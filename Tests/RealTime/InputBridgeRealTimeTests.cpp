// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <atomic>
#include <thread>

#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Engine/InputBridge.hpp"
#include "FerrowaveCore/Engine/InputBridgeTestSupport.hpp"
#include "RealTime/RealTimeTest.hpp"

namespace fw {
namespace {

using test::InputList;

class InputBridgeRealTimeTest : public test::RealTimeTest {
protected:
    InputBridgeRealTimeTest() {
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
        addDevice(inputDevice("duo", 2));
    }

    DuckBus duckBus;
};

// Capture, render and the main thread's setters and readers at once, each on a thread of its own.
TEST_F(InputBridgeRealTimeTest, CaptureRenderAndSettersRunConcurrently) {
    InputBridge bridge({"mic", "duo"}, {"TAP-A"}, {0, 1, 1}, 2, {0, 512}, {}, std::nullopt, duckBus);
    InputList in;
    in.constant(256, {0.25f}).constant(256, {0.5f, 0.5f}).switchedOff(16, 256).constant(256, {0.1f, 0.2f});
    const AudioBufferList& list = in.list();
    constexpr int kCallbacks = 3000;

    // The writer keeps at most 4096 frames ahead of the reader, as the two device clocks do in the
    // program; a free-running writer would lap the reader in the middle of a render.
    std::atomic<bool> captureDone{false};
    std::thread capture([&] {
        for (int i = 0; i < kCallbacks; ++i) {
            while (bridge.ringProgress().written - bridge.ringProgress().readMax > 4096)
                std::this_thread::yield();
            bridge.captureForTesting(list);
        }
        captureDone.store(true);
    });
    std::thread render([&] {
        std::vector<float> left(256), right(256);
        AudioBuffer buffers[2] = {{1, 256 * 4, left.data()}, {1, 256 * 4, right.data()}};
        AudioBufferList output{2, buffers};
        bool silence = false;
        const AudioTimeStamp time{};
        while (!captureDone.load())
            for (const auto& node : bridge.sourceNodes()) node->renderBlock()(&silence, &time, 256, &output);
    });
    for (int i = 0; i < kCallbacks; ++i) {
        const float g = static_cast<float>(i % 3) * 0.5f;
        bridge.setGains({g, g, 1, 1, g, 1});
        bridge.setDucks({{-1, 0.05f, 1, 0}, {0, 0.1f, 0.5f, 1ull << 2}, {}});
        bridge.setAGC({{i % 2 == 0, 0.3f}});
        duckBus.set(2, i % 2 ? 0.5f : 1.0f);
        (void)bridge.sourceLevels();
        (void)bridge.ringProgress();
        (void)bridge.debugState();
    }
    capture.join();
    render.join();
    EXPECT_TRUE(captureDone.load());
    EXPECT_EQ(bridge.captureCallCount(), kCallbacks);
    EXPECT_EQ(bridge.ringProgress().written, kCallbacks * 256);
    EXPECT_EQ(bridge.sourceLevels().size(), 6u);
}

}  // namespace
}  // namespace fw
