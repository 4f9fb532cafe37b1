// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <vector>

#include "Accelerate/GainRamp.hpp"

namespace fw {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatEq;

TEST(GainRampTest, ReachesANewTargetInAStraightLineAcrossBlocksAndIgnoresNonFiniteOnes) {
    GainRamp gain(1.0f, 4);
    std::vector<float> gains(3);
    gain.setTarget(0.0f);
    gain.fill(gains.data(), 3);
    EXPECT_THAT(gains, ElementsAre(FloatEq(0.75f), FloatEq(0.5f), FloatEq(0.25f)));
    EXPECT_TRUE(gain.isRamping());

    // The rest of the ramp in the next block, then the target.
    std::vector<float> samples(3, 2.0f);
    gain.apply(samples.data(), 3);
    EXPECT_THAT(samples, Each(0.0f));
    EXPECT_TRUE(gain.isSilent());

    gain.setTarget(std::nanf(""));
    gain.setTarget(INFINITY);
    EXPECT_TRUE(gain.isSilent());

    // Adding: every channel gets the same gain, which moves on once per block.
    gain.setTarget(1.0f);
    std::vector<float> out(4, 1.0f);
    const std::vector<float> in(4, 1.0f);
    gain.applyAdding(in.data(), out.data(), 4);
    EXPECT_THAT(out, ElementsAre(FloatEq(1.25f), FloatEq(1.5f), FloatEq(1.75f), FloatEq(2.0f)));
    EXPECT_TRUE(gain.isUnity());
    EXPECT_EQ(gain.next(), 1.0f);
}

}  // namespace
}  // namespace fw
