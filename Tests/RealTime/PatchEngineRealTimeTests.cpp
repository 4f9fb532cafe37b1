// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/MatrixMixerUnit.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "RealTime/RealTimeTest.hpp"
#include "Support/AudioUnits/GainUnit.hpp"

namespace fw {
namespace {

using Channel = MatrixRoute::Channel;

class PatchEngineRealTimeTest : public test::RealTimeTest {
protected:
    PatchEngineRealTimeTest() {
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
        addDevice(outputDevice("spkA", 2));
        addDevice(outputDevice("spkB", 2));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    static PatchEngine::Unit passThrough() {
        return std::make_shared<AudioUnitNode>(std::make_shared<test::GainUnit>(1.0f));
    }
};

// A running patch — a microphone and a program on two buses, a chain of effects, the matrix and two
// speakers, every device cycling on its own I/O thread — while the main thread changes everything it
// may change live: gains, ducking, levelling, sink masks, the volume, the bypass, the routes, the
// program taps, and the graph itself by taking effects out of the running chain.
TEST_F(PatchEngineRealTimeTest, PlaysOnWhileTheMainThreadEditsItLive) {
    const auto programA = ProcessTap::make(startPlayingProgram(51, SimulatedSignal::sine(440, 0.2f)));
    const auto programB = ProcessTap::make(startPlayingProgram(52, SimulatedSignal::sine(660, 0.2f)));
    std::vector<PatchEngine::Unit> chain;
    for (int i = 0; i < 12; ++i) chain.push_back(passThrough());
    auto matrix = std::make_shared<AudioUnitNode>(
        std::make_shared<MatrixMixerUnit>(MatrixMixerUnit::description, AudioComponentInstantiationOptions::none));
    PatchEngine engine(std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA", "spkB"},
                       PatchEngine::Taps{programA}, {chain, {}}, {0, 1}, matrix, std::nullopt, std::vector<int>{2, 2}, {});
    engine.tuning = EngineTuning{256, 0};
    engine.setSinkDuckMasks({0, 1ull << 9});
    engine.start();
    ASSERT_TRUE(waitUntil([&] { return engine.captureCallCount() >= 8; }));

    const std::vector<MatrixRoute> routes[] = {
        {{0, Channel::both, 0, 0, Channel::both, 1}, {1, Channel::both, 1, 0, Channel::both, 1}},
        {{0, Channel::both, 0, 0, Channel::both, 1}, {1, Channel::left, 1, 0, Channel::both, 0.5f}},
    };
    for (int round = 0; round < 60; ++round) {
        const float g = round % 3 == 0 ? 0.8f : 1.0f;
        engine.setSourceGains({g, g, 1, g});
        engine.setSourceDucks({{}, {0, 0.05f, 0.5f, 1ull << 9}});
        engine.setSourceAGC({{}, {round % 2 == 0, 0.3f}});
        engine.setSinkDuckMasks({0, round % 2 ? 1ull << 9 : 0});
        DuckBus::shared().set(9, round % 2 ? 0.5f : 1.0f);
        engine.setOutputVolume(g);
        engine.setIsBypassed(round % 4 == 1);
        engine.applyMatrixRoutes(routes[round % 2]);
        EXPECT_TRUE(engine.replaceTaps({round % 2 ? programB : programA}));
        if (round % 5 == 0 && !engine.effectUnits().empty()) {
            EXPECT_TRUE(engine.removeChainUnit(engine.effectUnits()[0]));
        }
        (void)engine.inputLevels();
        (void)engine.outputLevelsAll();
        (void)engine.liveDiagnostics();
        (void)engine.ringProgress();
        const std::int64_t calls = engine.captureCallCount();
        ASSERT_TRUE(waitUntil([&] { return engine.captureCallCount() > calls; })) << "round " << round;
    }

    // Settled again, the microphone plays at its level on the first speaker.
    engine.setSourceGains({1, 1, 1, 1});
    engine.setOutputVolume(1);
    engine.setIsBypassed(false);
    engine.applyMatrixRoutes(routes[0]);
    const float expected = 0.5f / std::numbers::sqrt2_v<float>;
    EXPECT_TRUE(waitUntil([&] {
        const auto levels = engine.outputLevels();
        return !levels.empty() && std::fabs(levels[0] - expected) < 0.01f;
    }));
    EXPECT_TRUE(engine.effectUnits().empty());
    engine.stop();
    EXPECT_EQ(matrix->engine(), nullptr);
}

// A patch retired while it plays: the fade is asked for on the main thread, played on the speakers' I/O
// thread and seen by the main queue's look, which then stops the engine; nobody waits for anybody. (What
// the speakers hear is measured under virtual time: here the machine's load may glitch any sound.)
TEST_F(PatchEngineRealTimeTest, ARetiredEngineFadesOutOnItsIOThreadThenStops) {
    auto matrix = std::make_shared<AudioUnitNode>(
        std::make_shared<MatrixMixerUnit>(MatrixMixerUnit::description, AudioComponentInstantiationOptions::none));
    for (int round = 0; round < 10; ++round) {
        auto engine = std::make_unique<PatchEngine>(
            std::vector<std::string>{"mic"}, std::vector<std::string>{"spkA", "spkB"}, PatchEngine::Taps{},
            std::vector<std::vector<PatchEngine::Unit>>{{passThrough()}}, std::vector<int>{0}, matrix, std::nullopt,
            std::vector<int>{2, 2}, std::set<std::string>{});
        engine->tuning = EngineTuning{64 << (round % 3), 0};
        engine->start();
        ASSERT_TRUE(waitUntil([&] { return engine->outputLevel() > 0.1f; })) << "round " << round;

        bool done = false;
        PatchEngine::retire(std::move(engine), [&](Duration, Duration) { done = true; });
        ASSERT_TRUE(waitUntil([&] {
            DispatchQueue::main().drain();
            return done;
        })) << "round " << round;
        EXPECT_EQ(matrix->engine(), nullptr);
        EXPECT_EQ(hardware.counters().aggregatesCreated, hardware.counters().aggregatesDestroyed);
    }
}

}  // namespace
}  // namespace fw
