// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <vector>

#include "Accelerate/DelayCrossfade.hpp"
#include "Accelerate/DelayLine.hpp"

namespace fw {
namespace {

// Checks that a delay line hands back old samples by their age and that a change of delay is a
// fade between two read positions. An age of 1 is the newest sample, so after pushing 1 to 1000 an
// age of 100 gives 901.
TEST(DelayLineTest, ReadsWhatWasPushedThatManySamplesAgo) {
    DelayLine line;
    line.prepare(100);
    EXPECT_GE(line.maximumDelay(), 100u);
    for (int i = 1; i <= 1000; ++i) line.push(static_cast<float>(i));
    EXPECT_EQ(line.read(1), 1000.0f);
    EXPECT_EQ(line.read(100), 901.0f);
    line.reset();
    EXPECT_EQ(line.read(1), 0.0f);
    EXPECT_EQ(line.read(100), 0.0f);
}

TEST(DelayCrossfadeTest, ADelayChangeFadesLinearlyAndALaterOneWaitsForIt) {
    DelayCrossfade delay;
    delay.prepare(4);
    delay.reset(10);
    EXPECT_EQ(delay.next().mix, 0.0f);
    delay.setTarget(20);
    std::vector<float> mixes;
    for (int i = 0; i < 4; ++i) {
        const auto taps = delay.next();
        EXPECT_EQ(taps.from, 10u);
        EXPECT_EQ(taps.to, 20u);
        // Asked for during the second of four steps, the delay of 30 leaves the running fade from
        // 10 to 20 untouched; it starts from 20 once the mix has reached 1.
        if (i == 1) delay.setTarget(30);
        mixes.push_back(taps.mix);
    }
    EXPECT_EQ(mixes, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    const auto next = delay.next();
    EXPECT_EQ(next.from, 20u);
    EXPECT_EQ(next.to, 30u);
    EXPECT_EQ(next.mix, 0.25f);
}

}  // namespace
}  // namespace fw
