// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Accelerate/Biquad.hpp"

namespace fw {
namespace {

// Checks filter sections against known responses in two ways: by the magnitude computed from the
// coefficients and by the gain measured on samples run through them. Further tests sweep extreme
// parameters and look for poles outside the unit circle, follow what happens to a resonance near
// half the sample rate, and feed a non-finite sample to see that the section recovers. The
// measured path takes its section by value, so a test can use one design for both checks without
// the state of one run reaching the next.
constexpr float fs = 48000.0f;

/// The gain in dB a section gives a sine of `frequency` once it has settled, measured on samples.
float measuredGainDB(Biquad section, float frequency) {
    // One second of signal, of which the first half lets the filter's transient die away and the
    // second 24000 samples are summed. Both energies cover the same samples, so the sine's own
    // level cancels in the ratio.
    const int n = 48000;
    double inEnergy = 0, outEnergy = 0;
    for (int i = 0; i < n; ++i) {
        const float x = std::sin(6.2831853f * frequency * static_cast<float>(i) / fs);
        const float y = section.process(x);
        if (i >= n / 2) inEnergy += double(x) * x, outEnergy += double(y) * y;
    }
    return static_cast<float>(10.0 * std::log10(outEnergy / inEnergy));
}

// One design and one point of its curve: the parameters go into the design, the probe frequency is
// where both the computed and the measured gain are compared.
struct ShapeCase {
    BiquadShape shape;
    float frequency, gainDB, q;
    float probe;       // where the response is checked
    float expectedDB;  // what the design promises there
};

class BiquadShapes : public ::testing::TestWithParam<ShapeCase> {};

// The same expectation is held against the formula and against the samples, so an error in the
// coefficients fails both checks, while one in the processing fails the second alone.
TEST_P(BiquadShapes, MeasuredAndComputedResponsesMatchTheDesign) {
    const auto& c = GetParam();
    const Biquad section = Biquad::design(c.shape, c.frequency, c.gainDB, c.q, fs);
    EXPECT_NEAR(section.magnitudeDB(c.probe, fs), c.expectedDB, 0.5f);
    EXPECT_NEAR(measuredGainDB(section, c.probe), c.expectedDB, 0.5f);
}

// The values follow from the shapes: at its corner a second-order pass filter has a gain equal to
// Q, and 0.7071 is -3.01 dB; a decade below the corner the high-pass falls by (100/1000)², which
// is -40 dB. Peaks are probed at their centre, shelves well inside the shelf.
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
    // The limit is looser than for the computed response because the probe is not a pure tone: its
    // float phase reaches about 12566 radians, where neighbouring floats lie about 0.001 apart.
    EXPECT_LT(measuredGainDB(notch, 2000), -40.0f);
}

TEST(BiquadTest, ParametersOutsideTheSafeRangeStillGiveAStableSection) {
    for (const float f : {0.0f, -5.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        for (const float q : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
            Biquad section = Biquad::design(BiquadShape::peak, f, 12, q, fs);
            float peak = 0;
            // An impulse followed by silence: a stable section rings out, so after 4800 samples
            // little may be left in its state.
            for (int i = 0; i < 4800; ++i) peak = std::max(peak, std::fabs(section.process(i == 0 ? 1.0f : 0.0f)));
            EXPECT_TRUE(std::isfinite(peak)) << "f " << f << " q " << q;
            // std::max keeps the old peak when the new sample is NaN, so it is this comparison,
            // false for NaN, that catches a state that has become NaN.
            EXPECT_LT(std::fabs(section.z1) + std::fabs(section.z2), 1e-3f) << "f " << f << " q " << q;
        }
    }
}

TEST(BiquadTest, EveryDesignIsStableAtEveryRateTheProgramRuns) {
    const float inf = std::numeric_limits<float>::infinity();
    for (const float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        // Shapes are walked by number from 0 to allPass, so a shape placed after allPass in the
        // enum would not be covered.
        for (int s = 0; s <= static_cast<int>(BiquadShape::allPass); ++s) {
            for (const float f :
                 {-inf, 0.0f, 10.0f, 20.0f, 1000.0f, 0.49f * rate, 0.5f * rate, 24000.0f, 1e9f, inf}) {
                for (const float q : {0.0f, 0.1f, 0.7071f, 28.85f, 100.0f, 1e30f, inf}) {
                    for (const float gain : {-inf, -1e30f, -96.0f, 0.0f, 24.0f, 40.0f, 1e30f}) {
                        const Biquad b = Biquad::design(static_cast<BiquadShape>(s), f, gain, q, rate);
                        const std::string at = "shape " + std::to_string(s) + " f " + std::to_string(f) +
                                               " q " + std::to_string(q) + " gain " + std::to_string(gain) +
                                               " rate " + std::to_string(rate);
                        // Assertions stop the test at the first bad combination instead of
                        // reporting thousands, and the text built above names that combination.
                        ASSERT_TRUE(std::isfinite(b.b0) && std::isfinite(b.b1) && std::isfinite(b.b2)) << at;
                        // Both poles inside the unit circle: the stability triangle, strictly.
                        ASSERT_LT(b.a2, 1.0) << at;
                        ASSERT_LT(std::fabs(b.a1), 1.0 + b.a2) << at;
                    }
                }
            }
        }
    }
    // The float designs put a 10 Hz low-pass at 192 kHz a whole 6 dB off at 0 Hz; these keep it at 0 dB.
    const Biquad low = Biquad::design(BiquadShape::lowPass, 10, 0, 0.7071f, 192000);
    // At 0 Hz the response is the sum of the b coefficients over one plus the a coefficients. For
    // 10 Hz at 192 kHz the denominator is only about 1e-7, the size of float rounding near 2,
    // which is why this corner shows a loss of precision first.
    EXPECT_NEAR((low.b0 + low.b1 + low.b2) / (1 + low.a1 + low.a2), 1.0, 1e-6);
}

TEST(BiquadTest, AResonanceAskedForBeyondHalfTheRateIsNotMovedIntoTheBand) {
    const float q = qForBandwidth(0.05f);  // about 28.9: a 29 dB resonance
    // Scans 19999 evenly spaced frequencies between 0 and half the rate, both ends left out; at 48
    // kHz the points are 1.2 Hz apart, close enough to find a narrow resonance.
    const auto peakDB = [&](BiquadShape shape, float frequency, float rate) {
        const Biquad b = Biquad::design(shape, frequency, 12, q, rate);
        float peak = -200;
        for (int i = 1; i < 20000; ++i)
            peak = std::max(peak, b.magnitudeDB(rate / 2 * static_cast<float>(i) / 20000, rate));
        return peak;
    };
    // 23520 Hz is 0.49 of 48 kHz and keeps the full 29 dB. 23760 Hz is 0.495, halfway to the
    // limit, where half the Q of 28.9 gives about 23 dB. At half the rate or above, the resonance
    // is gone.
    const struct {
        BiquadShape shape;
        float frequency, rate, low, high;  // the expected peak in dB
    } cases[] = {
        {BiquadShape::highPass, 23520, 48000, 28, 30},  // the top the rate holds: the full resonance
        {BiquadShape::highPass, 23760, 48000, 22, 25},  // halfway to half the rate: half the Q
        {BiquadShape::highPass, 24000, 48000, -0.01f, 0.01f},
        {BiquadShape::highPass, 24000, 44100, -0.01f, 0.01f},
        {BiquadShape::lowPass, 24000, 48000, -0.01f, 0.01f},
        {BiquadShape::highShelf, 24000, 48000, 11.99f, 12.01f},  // the shelf's own gain, nothing on top
        {BiquadShape::highPass, 24000, 96000, 28, 30},           // 96 kHz holds 24 kHz and its resonance
    };
    for (const auto& c : cases) {
        const float peak = peakDB(c.shape, c.frequency, c.rate);
        EXPECT_GE(peak, c.low) << c.frequency << " Hz at " << c.rate;
        EXPECT_LE(peak, c.high) << c.frequency << " Hz at " << c.rate;
    }
}

TEST(BiquadTest, NonFiniteInputClearsTheStateAtTheEndOfTheBlock) {
    Biquad section = Biquad::design(BiquadShape::lowPass, 1000, 0, 0.7f, fs);
    std::vector<float> block(64, 0.5f);
    block[10] = std::numeric_limits<float>::infinity();
    // The block is filtered in place. Its own output is not checked, since the infinity may spoil
    // the samples after it; the next block is what has to be finite.
    section.process(block.data(), block.data(), block.size());
    std::vector<float> next(64, 0.5f);
    section.process(next.data(), next.data(), next.size());
    for (const float y : next) EXPECT_TRUE(std::isfinite(y));
}

TEST(BiquadTest, BandwidthInOctavesBecomesQ) {
    // These agree with Q = √(2^N) / (2^N - 1) for N octaves: 1.4142 / 1 for one and 2 / 3 for two.
    // At zero octaves that formula would divide by zero, and the expected result is 0.1.
    EXPECT_NEAR(qForBandwidth(1.0f), 1.4142f, 1e-3f);
    EXPECT_NEAR(qForBandwidth(2.0f), 0.6667f, 1e-3f);
    EXPECT_FLOAT_EQ(qForBandwidth(0.0f), 0.1f);
}

}  // namespace
}  // namespace fw
