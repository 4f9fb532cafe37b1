// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayResampler.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>

#include "FerrowaveCore/AirPlay/RAOPAudio.hpp"

namespace fw {
namespace {

// Pass band to 20 kHz, stop band from 22.05 kHz (the stream's Nyquist frequency), 95 dB down: as
// measured in the slower of the two rates.
constexpr double kPassHz = 20000;
constexpr double kStopHz = RAOPAudio::sampleRate / 2.0;
constexpr double kAttenuationDB = 95;
// Rows of the table per input frame; between two rows the coefficients are interpolated linearly,
// which keeps the error below 100 dB.
constexpr int kPhases = 512;

double besselI0(double x) {
    return std::cyl_bessel_i(0.0, x);
}

}  // namespace

struct AirPlayResampler::Kernel {
    int reach = 0;  // input frames on either side
    int taps = 0;   // 2 × reach
    /// kPhases + 1 rows of `taps` coefficients; row j is for the fraction j / kPhases.
    std::vector<float> rows;
};

namespace {

std::shared_ptr<const AirPlayResampler::Kernel> makeKernel(double inputRate) {
    // Measured in the slower rate; stretched by the ratio when the input is the faster one.
    const double slow = std::min(inputRate, static_cast<double>(RAOPAudio::sampleRate));
    const double stretch = inputRate / slow;
    const double cutoff = (kPassHz + kStopHz) / 2 / slow;  // cycles per slow frame
    const double transition = (kStopHz - kPassHz) / slow;
    const double beta = 0.1102 * (kAttenuationDB - 8.7);
    const double halfLength = (kAttenuationDB - 7.95) / (2.285 * 2 * std::numbers::pi * transition) / 2;

    auto kernel = std::make_shared<AirPlayResampler::Kernel>();
    kernel->reach = static_cast<int>(std::ceil(halfLength * stretch));
    kernel->taps = 2 * kernel->reach;
    const double span = kernel->reach / stretch;  // the window's half-width, in slow frames
    const auto at = [&](double t) {               // t in slow frames
        if (std::abs(t) >= span) return 0.0;
        const double sinc =
            t == 0 ? 1.0 : std::sin(2 * std::numbers::pi * cutoff * t) / (2 * std::numbers::pi * cutoff * t);
        const double r = t / span;
        return 2 * cutoff * sinc * besselI0(beta * std::sqrt(1 - r * r)) / besselI0(beta);
    };
    kernel->rows.resize(static_cast<std::size_t>(kPhases + 1) * static_cast<std::size_t>(kernel->taps));
    for (int j = 0; j <= kPhases; ++j) {
        const double fraction = static_cast<double>(j) / kPhases;
        float* row =
            kernel->rows.data() + static_cast<std::size_t>(j) * static_cast<std::size_t>(kernel->taps);
        double sum = 0;
        std::vector<double> values(static_cast<std::size_t>(kernel->taps));
        // Tap m reads frame floor(x) − reach + 1 + m, which lies (reach − 1 − m + fraction) before x.
        for (int m = 0; m < kernel->taps; ++m) {
            values[static_cast<std::size_t>(m)] = at((kernel->reach - 1 - m + fraction) / stretch);
            sum += values[static_cast<std::size_t>(m)];
        }
        // Every row passes a constant unchanged, so no position adds a ripple to it.
        for (int m = 0; m < kernel->taps; ++m)
            row[m] = static_cast<float>(values[static_cast<std::size_t>(m)] / sum);
    }
    return kernel;
}

std::shared_ptr<const AirPlayResampler::Kernel> kernelFor(double inputRate) {
    static std::mutex mutex;
    static std::map<double, std::shared_ptr<const AirPlayResampler::Kernel>> kernels;
    std::lock_guard lock(mutex);
    auto& kernel = kernels[inputRate];
    if (!kernel) kernel = makeKernel(inputRate);
    return kernel;
}

}  // namespace

AirPlayResampler::AirPlayResampler(double inputRate) : inputRate_(inputRate), kernel_(kernelFor(inputRate)) {}

int AirPlayResampler::reach() const noexcept {
    return kernel_->reach;
}

void AirPlayResampler::frameAt(const float* left, const float* right, double position, float& outLeft,
                               float& outRight) const noexcept {
    const Kernel& k = *kernel_;
    const double whole = std::floor(position);
    const double phase = (position - whole) * kPhases;
    const auto row = std::min(static_cast<int>(phase), kPhases - 1);
    const auto blend = static_cast<float>(phase - row);
    const float* a = k.rows.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(k.taps);
    const float* b = a + k.taps;
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(whole) - k.reach + 1;
    const float* l = left + first;
    const float* r = right + first;
    // Four partial sums: the loop's sums may then be worked out side by side.
    float sl[4] = {}, sr[4] = {};
    int m = 0;
    for (; m + 4 <= k.taps; m += 4)
        for (int i = 0; i < 4; ++i) {
            const float c = a[m + i] + blend * (b[m + i] - a[m + i]);
            sl[i] += c * l[m + i];
            sr[i] += c * r[m + i];
        }
    for (; m < k.taps; ++m) {
        const float c = a[m] + blend * (b[m] - a[m]);
        sl[0] += c * l[m];
        sr[0] += c * r[m];
    }
    outLeft = (sl[0] + sl[1]) + (sl[2] + sl[3]);
    outRight = (sr[0] + sr[1]) + (sr[2] + sr[3]);
}

}  // namespace fw
