// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "FerrowaveCore/Engine/EchoBlockProcessor.hpp"
#include "Support/Audio/EchoRoom.hpp"

// The canceller is never told how long the echo path is: it has to find out from the signals.

namespace fw {
namespace {

constexpr int kRate = 48000;
constexpr int kFrame = 480;
constexpr double kGoalDb = 25.0;

// The loudspeaker plays far-end talk into a room whose delay may change once; the microphone hears the
// room and a quiet noise floor. Capture blocks of 256 frames, as the input bridge delivers them.
struct Scene {
    std::string name;
    double firstDelay;
    double secondDelay;
    int changeAt;  // whole seconds; the length of the scene for a room that stays
};

void PrintTo(const Scene& s, std::ostream* os) {
    *os << s.name;
}

struct Played {
    std::vector<double> reductionDb;  // echo reduction of each whole second
    int echoPathDelayMs;
    std::string trace;
};

Played play(const Scene& scene, int seconds) {
    const auto frames = static_cast<std::size_t>(seconds) * kRate;
    const auto far = test::farEndTalk(frames, 11);
    const auto before = test::EchoRoom(scene.firstDelay, 16).hear(far);
    const auto after = test::EchoRoom(scene.secondDelay, 17).hear(far);
    const auto change = static_cast<std::size_t>(scene.changeAt) * kRate;
    std::vector<float> echo(frames), mic(frames);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 3e-4f);
    for (std::size_t i = 0; i < frames; ++i) {
        echo[i] = i < change ? before[i] : after[i];
        mic[i] = echo[i] + noise(random);
    }

    auto processor = EchoBlockProcessor::create(kRate, 8192);
    std::vector<float> out = mic;
    for (std::size_t at = 0; at + 256 <= frames; at += 256)
        processor->process(&out[at], &far[at], &far[at], 256);

    Played played;
    for (std::size_t second = 0; (second + 1) * kRate + kFrame <= frames; ++second) {
        double echoPower = 0, outPower = 0;
        for (std::size_t i = second * kRate; i < (second + 1) * kRate; ++i) {
            echoPower += static_cast<double>(echo[i]) * echo[i];
            // The output lags by one frame.
            outPower += static_cast<double>(out[i + kFrame]) * out[i + kFrame];
        }
        played.reductionDb.push_back(10 * std::log10(echoPower / std::max(outPower, 1e-12)));
        char cell[32];
        std::snprintf(cell, sizeof cell, "%zu s: %.1f dB  ", second, played.reductionDb.back());
        played.trace += cell;
    }
    played.echoPathDelayMs = processor->echoPathDelayMs();
    return played;
}

// The delay found is where the echo is strongest: the direct sound or a reflection soon after it.
void expectFound(int delayMs, double roomDelay) {
    EXPECT_GE(delayMs, std::lround(roomDelay * 1000) - 1) << "the echo path's delay found";
    EXPECT_LE(delayMs, std::lround(roomDelay * 1000) + 5) << "the echo path's delay found";
}

class EchoPathRoomTest : public ::testing::TestWithParam<Scene> {};

// Before the canceller found the delay itself, a room of 200 ms or more was reduced by 3 to 13 dB for some
// 16 s (the library's own delay search starts after 6 s and converges slowly), and one of 140 ms, at the
// end of the library's filter, by 24 to 37 dB.
TEST_P(EchoPathRoomTest, ALongRoomIsReducedByMoreThan25dBWithinFourSeconds) {
    const Scene& scene = GetParam();
    const Played played = play(scene, scene.changeAt);
    SCOPED_TRACE(played.trace);
    for (std::size_t second = 4; second < played.reductionDb.size(); ++second) {
        EXPECT_GT(played.reductionDb[second], kGoalDb) << "second " << second;
    }
    expectFound(played.echoPathDelayMs, scene.firstDelay);
}

INSTANTIATE_TEST_SUITE_P(EchoPath, EchoPathRoomTest,
                         ::testing::Values(Scene{"Bluetooth140ms", 0.14, 0.14, 8},
                                           Scene{"Wireless200ms", 0.2, 0.2, 8},
                                           Scene{"Network300ms", 0.3, 0.3, 8},
                                           Scene{"Network450ms", 0.45, 0.45, 8}),
                         [](const auto& info) { return info.param.name; });

class EchoPathJumpTest : public ::testing::TestWithParam<Scene> {};

// How long the canceller took before, measured the same way (the first whole second after the change
// from which every second is reduced by more than 25 dB): 20 → 200 ms and 200 → 260 ms some 9 s and
// more; 200 → 20 ms, 300 → 100 ms and 20 → 100 ms within 1 s; 20 → 60 ms and 60 → 20 ms within 2 s.
// Changes within the library's filter are still left to it; a path that grows beyond the filter is now
// found within 2 s, and one that shrinks before the reference the library sees within 2 s as well.
TEST_P(EchoPathJumpTest, AChangedPathIsReducedByMoreThan25dBAgainWithinTwoSeconds) {
    const Scene& scene = GetParam();
    const Played played = play(scene, scene.changeAt + 6);
    SCOPED_TRACE(played.trace);
    for (std::size_t second = 2; second < static_cast<std::size_t>(scene.changeAt); ++second) {
        EXPECT_GT(played.reductionDb[second], kGoalDb) << "second " << second << ", before the change";
    }
    for (std::size_t second = static_cast<std::size_t>(scene.changeAt) + 2;
         second < played.reductionDb.size(); ++second) {
        EXPECT_GT(played.reductionDb[second], kGoalDb) << "second " << second << ", after the change";
    }
    expectFound(played.echoPathDelayMs, scene.secondDelay);
}

INSTANTIATE_TEST_SUITE_P(
    EchoPath, EchoPathJumpTest,
    ::testing::Values(Scene{"From20To200ms", 0.02, 0.2, 5}, Scene{"From200To20ms", 0.2, 0.02, 5},
                      Scene{"From200To260ms", 0.2, 0.26, 5}, Scene{"From300To100ms", 0.3, 0.1, 5},
                      Scene{"From20To60ms", 0.02, 0.06, 5}, Scene{"From60To20ms", 0.06, 0.02, 5}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace fw
