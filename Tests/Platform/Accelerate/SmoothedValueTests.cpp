// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <vector>

#include "Accelerate/SmoothedValue.hpp"

namespace fw {
namespace {

TEST(SmoothedValueTest, BlocksFollowTheSameCurveAsSamplesAndNonFiniteValuesAreIgnored) {
    SmoothedValue bySample, byBlock;
    for (SmoothedValue* value : {&bySample, &byBlock}) {
        value->prepare(48000, SmoothedValue::gainTimeConstant);
        value->reset(1.0f);
        value->setTarget(0.25f);
    }
    std::vector<float> expected(480), samples(480, 2.0f), sum(480, 1.0f);
    for (float& x : expected) x = bySample.next();
    SmoothedValue adding = byBlock;
    byBlock.scale(samples.data(), 480);
    adding.scaleAdding(std::vector<float>(480, 1.0f).data(), sum.data(), 480);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_FLOAT_EQ(samples[i], 2.0f * expected[i]) << i;
        ASSERT_FLOAT_EQ(sum[i], 1.0f + expected[i]) << i;
    }
    EXPECT_NEAR(expected[239], 0.25f + 0.75f / std::exp(1.0f), 0.01f);  // 63 % after 5 ms

    // Settled, a block is scaled by the value itself; NaN or infinity never reaches it.
    byBlock.reset(0.5f);
    byBlock.setTarget(std::nanf(""));
    byBlock.setTarget(INFINITY);
    byBlock.reset(-INFINITY);
    EXPECT_TRUE(byBlock.isSettledAt(0.5f));
    std::vector<float> ones(8, 1.0f);
    byBlock.scale(ones.data(), 8);
    EXPECT_THAT(ones, ::testing::Each(0.5f));

    // A slow curve toward 1 reaches it exactly, although its last steps are below the value's precision.
    SmoothedValue slow;
    slow.prepare(48000, 0.01f);
    slow.reset(0.0f);
    slow.setTarget(1.0f);
    for (int i = 0; i < 48000; ++i) slow.next();
    EXPECT_TRUE(slow.isSettledAt(1.0f));
}

}  // namespace
}  // namespace fw
