// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/MatrixMixerUnit.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "RealTime/RealTimeTest.hpp"
#include "Support/AirPlay/FakeRAOPReceiver.hpp"

namespace fw {
namespace {

using State = AirPlaySinkFeeder::State;
using Reply = test::FakeRAOPReceiver::Reply;
using namespace std::chrono_literals;

class AirPlayRealTimeTest : public test::RealTimeTest {
protected:
    AirPlayRealTimeTest() {
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
        addDevice(outputDevice("spk", 2));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    }

    std::unique_ptr<PatchEngine> makeEngine() {
        auto matrix = std::make_shared<AudioUnitNode>(std::make_shared<MatrixMixerUnit>(
            MatrixMixerUnit::description, AudioComponentInstantiationOptions::none));
        auto engine = std::make_unique<PatchEngine>(
            std::vector<std::string>{"mic"}, std::vector<std::string>{"spk", "airplay:AB12"},
            PatchEngine::Taps{}, std::vector<std::vector<PatchEngine::Unit>>{{}}, std::vector<int>{0}, matrix,
            std::vector<MatrixRoute>{{0, MatrixRoute::Channel::both, 1, 0, MatrixRoute::Channel::both, 1}},
            std::vector<int>{2, 2}, std::set<std::string>{});
        engine->tuning = EngineTuning{256, 0};
        engine->airPlayResolver = [this](const std::string&) -> std::optional<AirPlaySinkFeeder::Endpoint> {
            return AirPlaySinkFeeder::Endpoint{"127.0.0.1", receiver.port()};
        };
        engine->setOnAirPlayStateChange([this](const std::string&, State state) { lastState = state; });
        return engine;
    }

    test::FakeRAOPReceiver receiver;
    std::atomic<State> lastState{State::waitingForSound};
};

// The engine's tap pushes the microphone into the feeder while its speaker queue pulls packets and
// the main thread changes the volume: the receiver gets the tone, and a stop ends it all. The test waits
// for the tone itself, with room for a busy machine: a cycle the machine lets the tap run late sends a
// packet of silence, so the first packets may hold fewer of the tone than an idle machine sends.
TEST_F(AirPlayRealTimeTest, TheTapFeedsTheSpeakerWhileTheMainThreadChangesTheVolume) {
    constexpr auto patience = 30s;
    const auto loudPackets = [&] {
        int loud = 0;
        for (const auto& packet : receiver.audioPackets()) {
            int largest = 0;
            for (const std::int16_t sample : test::FakeRAOPReceiver::samples(packet))
                largest = std::max(largest, std::abs(int{sample}));
            loud += largest > 10000;
        }
        return loud;
    };
    auto engine = makeEngine();
    engine->start();
    ASSERT_TRUE(receiver.waitFor([&] { return receiver.audioPackets().size() >= 60; }, patience));
    for (int i = 0; i < 20; ++i) engine->setAirPlayVolume("airplay:AB12", -10.0 - i * 0.5);
    ASSERT_TRUE(receiver.waitFor([&] { return receiver.audioPackets().size() >= 120; }, patience));
    EXPECT_TRUE(receiver.waitFor([&] { return loudPackets() > 30; }, patience)) << loudPackets();
    const auto before = std::chrono::steady_clock::now();
    engine->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
    EXPECT_EQ(lastState.load(), State::playing);
    ASSERT_TRUE(receiver.waitFor([&] { return receiver.requests().back().method == "TEARDOWN"; }, patience));
}

// A stop while the receiver keeps the feeder waiting for an answer returns at once, not after the
// answer's time-out, and leaves the state as it was.
TEST_F(AirPlayRealTimeTest, AStopDuringAnUnansweredConnectReturnsAtOnce) {
    std::atomic<bool> announced{false};
    receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
        if (request.method != "ANNOUNCE") return std::nullopt;
        announced = true;
        return Reply{.silent = true};
    });
    auto engine = makeEngine();
    engine->start();
    ASSERT_TRUE(receiver.waitFor([&] { return announced.load(); }));
    const auto before = std::chrono::steady_clock::now();
    engine->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);  // the answer could take 4 s
    EXPECT_EQ(lastState.load(), State::connecting);
}

}  // namespace
}  // namespace fw
