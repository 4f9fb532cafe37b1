// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "Accelerate/RealFFT.hpp"

namespace fw {
namespace {

/// The plain DFT in double precision.
std::vector<std::complex<double>> referenceDFT(const std::vector<float>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> spectrum(n / 2 + 1);
    // The angle repeats after n steps, so k·j is reduced modulo n first; a small angle keeps the
    // reference more exact than one growing with k·j.
    for (std::size_t k = 0; k <= n / 2; ++k)
        for (std::size_t j = 0; j < n; ++j)
            spectrum[k] +=
                double(x[j]) * std::polar(1.0, -2 * std::numbers::pi * double(k * j % n) / double(n));
    return spectrum;
}

std::vector<float> randomSamples(std::size_t n, unsigned seed) {
    // A fixed seed gives the same samples on each run, so a failure can be repeated.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = uniform(random);
    return x;
}

class RealFFTSizes : public ::testing::TestWithParam<unsigned> {};

// The bins at 0 and at half the rate are purely real for real input, so the packed form stores the
// second in im[0], where the first has no imaginary part to keep.
TEST_P(RealFFTSizes, ForwardIsTwiceTheDFTPackedAndTheRoundTripGains2N) {
    const unsigned log2n = GetParam();
    auto fft = RealFFT::make(log2n);
    ASSERT_NE(fft, nullptr);
    const std::size_t n = fft->size(), half = n / 2;
    ASSERT_EQ(n, std::size_t{1} << log2n);

    const std::vector<float> x = randomSamples(n, log2n);
    const auto X = referenceDFT(x);
    std::vector<float> re(half), im(half);
    fft->forward(x.data(), {re.data(), im.data()});

    // The tolerance grows with the size, as the sums themselves do: 1e-5 per point, about 0.01 for
    // 1024 samples.
    const double tolerance = 1e-5 * double(n);
    EXPECT_NEAR(re[0], 2 * X[0].real(), tolerance);
    EXPECT_NEAR(im[0], 2 * X[half].real(), tolerance);
    for (std::size_t k = 1; k < half; ++k) {
        EXPECT_NEAR(re[k], 2 * X[k].real(), tolerance) << "bin " << k;
        EXPECT_NEAR(im[k], 2 * X[k].imag(), tolerance) << "bin " << k;
    }

    std::vector<float> back(n);
    fft->inverse({re.data(), im.data()}, back.data());
    for (std::size_t j = 0; j < n; ++j)
        EXPECT_NEAR(back[j], 2.0 * double(n) * x[j], tolerance) << "sample " << j;
}

// The parameter is the base-2 logarithm of the size: 2, 8, 64 and 1024 samples. At size 2 just the
// packed pair exists and the bin loop does not run.
INSTANTIATE_TEST_SUITE_P(Sizes, RealFFTSizes, ::testing::Values(1u, 3u, 6u, 10u));

TEST(RealFFTTest, ASineCentredOnABinLandsInThatBinOnly) {
    auto fft = RealFFT::make(10);
    std::vector<float> x(1024), re(512), im(512);
    for (std::size_t j = 0; j < x.size(); ++j)
        x[j] = std::cos(2 * std::numbers::pi_v<float> * 64.0f * float(j) / 1024.0f);
    fft->forward(x.data(), {re.data(), im.data()});
    EXPECT_NEAR(re[64], 1024.0f, 1e-2f);  // 2 × n/2
    // Bin 0 is included, so its check covers the zero-frequency value and the packed half-rate
    // value together.
    for (std::size_t k = 0; k < 512; ++k) {
        if (k == 64) continue;
        EXPECT_LT(std::hypot(re[k], im[k]), 1e-2f) << "bin " << k;
    }
}

TEST(RealFFTTest, SizesOutsideTheSupportedRangeGiveNoSetup) {
    // A refused size gives a null pointer, which a caller has to check before using the transform.
    EXPECT_EQ(RealFFT::make(0), nullptr);
    EXPECT_EQ(RealFFT::make(25), nullptr);
}

}  // namespace
}  // namespace fw
