// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "FerrowaveCore/AirPlay/AirPlayResampler.hpp"

namespace fw {
namespace {

struct Measured {
    double gainDB = 0;
    /// What is left after the sine the input should give, relative to the sine.
    double errorDB = 0;
};

/// A sine of `frequency` at 48 kHz read at 44.1 kHz (times `ratio`): its level, and how far the frames
/// are from that sine.
Measured measure(double frequency, double ratio = 1.0) {
    AirPlayResampler resampler(48000);
    const std::size_t frames = 48000;
    std::vector<float> input(frames);
    for (std::size_t i = 0; i < frames; ++i)
        input[i] = static_cast<float>(
            0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / 48000));
    const double step = 48000.0 / 44100 * ratio;
    std::vector<double> output, ideal;
    for (double x = 2000; x < frames - 2000; x += step) {
        float l = 0, r = 0;
        resampler.frameAt(input.data(), input.data(), x, l, r);
        EXPECT_EQ(l, r);
        output.push_back(l);
        ideal.push_back(0.5 * std::sin(2 * std::numbers::pi * frequency * x / 48000));
    }
    double signal = 0, out = 0, fit = 0;
    for (std::size_t i = 0; i < output.size(); ++i) {
        signal += ideal[i] * ideal[i];
        out += output[i] * output[i];
        fit += output[i] * ideal[i];
    }
    const double gain = fit / signal;
    double error = 0;
    for (std::size_t i = 0; i < output.size(); ++i) error += std::pow(output[i] - gain * ideal[i], 2);
    return {10 * std::log10(out / signal), 10 * std::log10(error / signal + 1e-30)};
}

// What a listener would hear of the stream: the audible band passes flat and clean, also while the ratio
// is corrected, and what lies above the stream's Nyquist frequency does not fold back into it.
TEST(AirPlayResampler, PassesTheAudibleBandCleanAndKeepsOutWhatWouldFoldBack) {
    const struct {
        double frequency;
        double ratio;
    } passed[] = {{100, 1}, {1000, 1}, {1000, 1.005}, {1000, 0.995}, {10000, 1}, {19000, 1}, {20000, 1}};
    for (const auto& c : passed) {
        const Measured m = measure(c.frequency, c.ratio);
        EXPECT_NEAR(m.gainDB, 0, 0.02) << c.frequency << " Hz at " << c.ratio;
        EXPECT_LT(m.errorDB, -90) << c.frequency << " Hz at " << c.ratio;
    }
    for (const double frequency : {22500.0, 23000.0, 23900.0})
        EXPECT_LT(measure(frequency).gainDB, -90) << frequency << " Hz";
}

TEST(AirPlayResampler, ReadsWithinItsReachAndPassesAConstant) {
    AirPlayResampler resampler(48000);
    const int reach = resampler.reach();
    EXPECT_GT(reach, 0);
    // A constant only within the frames the reach names, NaN beyond: the result must be the constant.
    std::vector<float> input(static_cast<std::size_t>(4 * reach), std::nanf(""));
    const int whole = 2 * reach;
    for (int i = whole - reach + 1; i <= whole + reach; ++i) input[static_cast<std::size_t>(i)] = 0.25f;
    for (const double fraction : {0.0, 0.001, 0.5, 0.999}) {
        float l = 0, r = 0;
        resampler.frameAt(input.data(), input.data(), whole + fraction, l, r);
        EXPECT_NEAR(l, 0.25f, 1e-6f) << fraction;
    }
}

}  // namespace
}  // namespace fw
