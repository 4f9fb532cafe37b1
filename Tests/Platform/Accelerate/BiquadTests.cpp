// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Accelerate/Biquad.hpp"

namespace fw {
namespace {

constexpr float fs = 48000.0f;

/// The gain in dB a section gives a sine of `frequency` once it has settled, measured on samples.
float measuredGainDB(Biquad section, float frequency) {
    const int n = 48000;
    double inEnergy = 0, outEnergy = 0;
    for (int i = 0; i < n; ++i) {
        const float x = std::sin(6.2831853f * frequency * static_cast<float>(i) / fs);
        const float y = section.process(x);
        if (i >= n / 2) inEnergy += double(x) * x, outEnergy += double(y) * y;
    }
    return static_cast<float>(10.0 * std::log10(outEnergy / inEnergy));
}

struct ShapeCase {
    BiquadShape shape;
    float frequency, gainDB, q;
    float probe;       // where the response is checked
    float expectedDB;  // what the design promises there
};

class BiquadShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BiquadShapes, MeasuredAndComputedResponsesMatchTheDesign) {
    const auto& c = GetParam();
    const Biquad section = Biquad::design(c.shape, c.frequency, c.gainDB, c.q, fs);
    EXPECT_NEAR(section.magnitudeDB(c.probe, fs), c.expectedDB, 0.5f);
    EXPECT_NEAR(measuredGainDB(section, c.probe), c.expectedDB, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cookbook, BiquadShapes,
    ::testing::Values(ShapeCase{BiquadShape::peak, 1000, 6, 1, 1000, 6},
                      ShapeCase{BiquadShape::peak, 1000, -12, 2, 1000, -12},
                      ShapeCase{BiquadShape::peak, 1000, 6, 1, 100, 0.2f},
                      ShapeCase{BiquadShape::lowShelf, 200, 9, 0.7f, 30, 9},
                      ShapeCase{BiquadShape::highShelf, 5000, -6, 0.7f, 18000, -6},
                      ShapeCase{BiquadShape::highPass, 1000, 0, 0.7071f, 1000, -3.01f},
                      ShapeCase{BiquadShape::highPass, 1000, 0, 0.7071f, 100, -40},
                      ShapeCase{BiquadShape::lowPass, 1000, 0, 0.7071f, 1000, -3.01f},
                      ShapeCase{BiquadShape::lowPass, 1000, 0, 0.7071f, 100, 0},
                      ShapeCase{BiquadShape::bandPass, 2000, 0, 2, 2000, 0},
                      ShapeCase{BiquadShape::notch, 2000, 0, 2, 200, 0},
                      ShapeCase{BiquadShape::allPass, 2000, 0, 1, 300, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BiquadTest, ANotchRemovesItsFrequency) {
    const Biquad notch = Biquad::design(BiquadShape::notch, 2000, 0, 2, fs);
    EXPECT_LT(notch.magnitudeDB(2000, fs), -60.0f);
    EXPECT_LT(measuredGainDB(notch, 2000), -40.0f);
}

TEST(BiquadTest, ParametersOutsideTheSafeRangeStillGiveAStableSection) {
    for (const float f : {0.0f, -5.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        for (const float q : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
            Biquad section = Biquad::design(BiquadShape::peak, f, 12, q, fs);
            float peak = 0;
            for (int i = 0; i < 4800; ++i) peak = std::max(peak, std::fabs(section.process(i == 0 ? 1.0f : 0.0f)));
            EXPECT_TRUE(std::isfinite(peak)) << "f " << f << " q " << q;
            EXPECT_LT(std::fabs(section.z1) + std::fabs(section.z2), 1e-3f) << "f " << f << " q " << q;
        }
    }
}

TEST(BiquadTest, NonFiniteInputClearsTheStateAtTheEndOfTheBlock) {
    Biquad section = Biquad::design(BiquadShape::lowPass, 1000, 0, 0.7f, fs);
    std::vector<float> block(64, 0.5f);
    block[10] = std::numeric_limits<float>::infinity();
    section.process(block.data(), block.data(), block.size());
    std::vector<float> next(64, 0.5f);
    section.process(next.data(), next.data(), next.size());
    for (const float y : next) EXPECT_TRUE(std::isfinite(y));
}

TEST(BiquadTest, BandwidthInOctavesBecomesQ) {
    EXPECT_NEAR(qForBandwidth(1.0f), 1.4142f, 1e-3f);
    EXPECT_NEAR(qForBandwidth(2.0f), 0.6667f, 1e-3f);
    EXPECT_FLOAT_EQ(qForBandwidth(0.0f), 0.1f);
}

}  // namespace
}  // namespace fw
