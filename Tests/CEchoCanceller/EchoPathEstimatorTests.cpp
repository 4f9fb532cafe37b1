// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "CEchoCanceller/EchoPathEstimator.hpp"
#include "Support/Audio/EchoRoom.hpp"

namespace fw {
namespace {

// Feeds whole signals frame by frame (10 ms) and records the estimate after every frame.
struct Feed {
    std::unique_ptr<EchoPathEstimator> estimator;
    int rate;
    int frame;
    std::vector<int> estimates;

    explicit Feed(int sampleRate)
        : estimator(EchoPathEstimator::create(sampleRate, sampleRate / 100)),
          rate(sampleRate),
          frame(sampleRate / 100) {}

    void play(const std::vector<float>& reference, const std::vector<float>& mic) {
        for (std::size_t at = 0; at + static_cast<std::size_t>(frame) <= reference.size();
             at += static_cast<std::size_t>(frame)) {
            const float* channels[2] = {&reference[at], &reference[at]};
            estimator->analyze(channels, 2, &mic[at]);
            estimates.push_back(estimator->delaySamples());
        }
    }

    // Seconds of input until the estimate first reached `delay` (within `slack` samples after it), or −1.
    double firstFound(int delay, int slack) const {
        for (std::size_t i = 0; i < estimates.size(); ++i) {
            if (estimates[i] >= delay && estimates[i] <= delay + slack)
                return static_cast<double>(i + 1) / 100;
        }
        return -1;
    }
};

struct Room {
    int rate;
    double delay;
};

void PrintTo(const Room& r, std::ostream* os) {
    *os << r.rate << " Hz, " << r.delay * 1000 << " ms";
}

class EchoPathEstimatorRoomTest : public ::testing::TestWithParam<Room> {};

TEST_P(EchoPathEstimatorRoomTest, FindsWhereTheEchoIsStrongestWithinASecondOfEcho) {
    const Room room = GetParam();
    const auto far = test::farEndTalk(static_cast<std::size_t>(3 * room.rate), 11, 0.1, room.rate);
    const auto mic = test::EchoRoom(room.delay, 16, 0.5, room.rate).hear(far);
    Feed feed(room.rate);
    ASSERT_NE(feed.estimator, nullptr);
    feed.play(far, mic);

    const int delay = static_cast<int>(std::lround(room.delay * room.rate));
    const int slack = room.rate / 200;  // an early reflection may outweigh the direct sound by up to 5 ms
    const double found = feed.firstFound(delay, slack);
    EXPECT_GT(found, 0) << "never found; last estimate " << feed.estimates.back();
    EXPECT_LT(found, room.delay + 1.0) << "seconds before the delay was found";
    EXPECT_GE(feed.estimates.back(), delay);
    EXPECT_LE(feed.estimates.back(), delay + slack);
}

INSTANTIATE_TEST_SUITE_P(EchoPathEstimator, EchoPathEstimatorRoomTest,
                         ::testing::Values(Room{48000, 0.0}, Room{48000, 0.02}, Room{48000, 0.2},
                                           Room{48000, 0.48}, Room{32000, 0.14}, Room{16000, 0.3}),
                         [](const auto& info) {
                             return std::to_string(info.param.rate) + "Hz" +
                                    std::to_string(std::lround(info.param.delay * 1000)) + "ms";
                         });

TEST(EchoPathEstimator, FindsNothingWhereThereIsNoEcho) {
    constexpr int rate = 48000;
    const std::size_t frames = 20 * rate;
    const auto far = test::farEndTalk(frames, 11);
    struct Case {
        std::string name;
        std::vector<float> mic;
    };
    std::vector<float> noise(frames);
    std::mt19937 random(5);
    std::normal_distribution<float> gauss(0.0f, 0.01f);
    for (float& v : noise) v = gauss(random);
    for (const Case& c : {Case{"near-end talk", test::farEndTalk(frames, 99)}, Case{"room noise", noise},
                          Case{"silence", std::vector<float>(frames, 0.0f)}}) {
        Feed feed(rate);
        feed.play(far, c.mic);
        for (std::size_t i = 0; i < feed.estimates.size(); ++i) {
            ASSERT_EQ(feed.estimates[i], -1) << c.name << " at " << static_cast<double>(i) / 100 << " s";
        }
    }
}

// Once found, the delay holds while the far end pauses and while both ends talk at once.
TEST(EchoPathEstimator, KeepsTheDelayThroughPausesAndDoubleTalk) {
    constexpr int rate = 48000;
    const std::size_t second = rate;
    auto far = test::farEndTalk(12 * second, 11);
    std::fill(far.begin() + 3 * second, far.begin() + 6 * second, 0.0f);
    auto mic = test::EchoRoom(0.2, 16).hear(far);
    const auto nearEnd = test::farEndTalk(12 * second, 99, 0.05);
    for (std::size_t i = 6 * second; i < 12 * second; ++i) mic[i] += nearEnd[i];

    Feed feed(rate);
    feed.play(far, mic);
    // It may move between the direct sound and the reflections right after it, which all lie well within
    // what the canceller covers, but never leaves the path.
    for (std::size_t i = 3 * 100; i < feed.estimates.size(); ++i) {
        ASSERT_GE(feed.estimates[i], 9600) << "at " << static_cast<double>(i) / 100 << " s";
        ASSERT_LE(feed.estimates[i], 9600 + 480) << "at " << static_cast<double>(i) / 100 << " s";
    }
}

// Non-finite and absurd samples in either signal leave the search working: the delay is found again as
// soon as the bursts are over.
TEST(EchoPathEstimator, ShrugsOffNonFiniteAndHotSamples) {
    constexpr int rate = 48000;
    const std::size_t frames = 6 * rate;
    auto far = test::farEndTalk(frames, 11);
    auto mic = test::EchoRoom(0.2, 16).hear(far);
    const float inf = std::numeric_limits<float>::infinity();
    const float bursts[] = {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -3e38f};
    for (std::size_t k = 0; k < std::size(bursts); ++k) {
        const std::size_t at = (k * 2 + 1) * rate / 4;  // every half second in the first 2.5 s
        for (std::size_t i = at; i < at + 480; ++i) (k % 2 ? far : mic)[i] = bursts[k];
        far[at + 1000] = mic[at + 2000] = bursts[k];
    }
    Feed feed(rate);
    feed.play(far, mic);
    EXPECT_GE(feed.estimates.back(), 9600);
    EXPECT_LE(feed.estimates.back(), 9840);
}

TEST(EchoPathEstimator, NeedsARateAndFrameItCanReduceTo4kHz) {
    EXPECT_EQ(EchoPathEstimator::create(44100, 441), nullptr);
    EXPECT_EQ(EchoPathEstimator::create(48000, 100), nullptr);
    EXPECT_EQ(EchoPathEstimator::create(0, 480), nullptr);
    for (int rate : {16000, 32000, 48000}) {
        auto estimator = EchoPathEstimator::create(rate, rate / 100);
        ASSERT_NE(estimator, nullptr) << rate;
        EXPECT_EQ(estimator->sampleRate(), rate);
        EXPECT_EQ(estimator->delaySamples(), -1);
    }
}

}  // namespace
}  // namespace fw
