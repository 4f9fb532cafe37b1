// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

#include "FerrowaveCore/AirPlay/AirPlayClockShare.hpp"
#include "FerrowaveCore/AirPlay/RAOPSender.hpp"
#include "Foundation/Clock.hpp"
#include "ReceiverFixture.hpp"

namespace fw {
namespace {

using RAOPSenderAtAReceiver = test::ReceiverTest;

TEST_F(RAOPSenderAtAReceiver, AToneStreamedForThreeSecondsIsPlayed) {
    const test::TestReceiver& receiver = receivers.at(0);
    std::vector<std::string> log;
    AirPlayClockShare share(11025);
    // A receiver still closing the previous test's session answers 453 (busy) until that session ends,
    // on a busy machine as late as its session_timeout (20 s) after the last packet.
    std::unique_ptr<RAOPSender> made;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);;) {
        made = std::make_unique<RAOPSender>(std::make_shared<AirPlayClock>(),
                                            [&](const std::string& line) { log.push_back(line); });
        try {
            made->connect("127.0.0.1", receiver.port);
            break;
        } catch (const RAOPFailure& failure) {
            const bool busy = failure.kind() == RAOPFailure::Kind::rtsp && failure.number() == 453;
            if (!busy || std::chrono::steady_clock::now() > deadline) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    RAOPSender& sender = *made;
    sender.setVolume(0);
    const auto [clock, startFrame, users] = share.acquire(Clock::now());
    ASSERT_EQ(users, 1);
    sender.setClock(clock);
    sender.startStream(startFrame);

    // 3 s of a 1 kHz sine at half scale, then silence while the receiver plays out its latency.
    constexpr double kAmplitude = 0.5;
    const int tonePackets = 3 * 44100 / 352;
    std::array<std::int16_t, 704> packet{};
    std::uint64_t frame = startFrame;
    for (int k = 0; k < tonePackets + 150; ++k) {
        for (int i = 0; i < 352; ++i, ++frame) {
            const double sample =
                k < tonePackets ? kAmplitude * std::sin(2 * std::numbers::pi * 1000 * frame / 44100.0) : 0;
            packet[2 * i] = packet[2 * i + 1] = static_cast<std::int16_t>(std::lrint(sample * 32767));
        }
        sender.send(packet);
        std::this_thread::sleep_until(clock->deadline(frame));
    }
    sender.disconnect();
    share.release();
    receiver.waitUntilPlayedOut();

    std::string session;
    for (const auto& line : log) session += line + "\n";
    const auto played = receiver.playedLeft();
    const auto tone = test::PlayedTone::measure(played);
    EXPECT_NEAR(tone.soundSeconds, 3, 0.2) << session;
    EXPECT_NEAR(tone.frequency, 1000, 10);
    EXPECT_NEAR(tone.rmsDBFS, 20 * std::log10(kAmplitude / std::sqrt(2.0)), 0.2);
    // Between two samples the sine moves at most amplitude × 2π × 1000 / 44100; a gap or a jump more.
    EXPECT_LT(test::PlayedTone::largestStep(played),
              1.5 * kAmplitude * 32767 * 2 * std::numbers::pi * 1000 / 44100);
    EXPECT_GT(sender.stats().timingAnswered, 0);
}

}  // namespace
}  // namespace fw
