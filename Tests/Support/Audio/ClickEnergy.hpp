// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Accelerate/Biquad.hpp"

namespace fw::test {

/// The energy above 6 kHz over [from, to) of `samples` at `sampleRate`, in dB relative to the energy of
/// the whole signal there: what a click or a step adds to a low tone, which has none of its own.
inline double clickEnergyDB(const std::vector<float>& samples, std::size_t from, std::size_t to,
                            float sampleRate = 48000.0f) {
    // A fourth-order Butterworth high-pass: two sections of Q 0.54 and 1.31.
    Biquad first = Biquad::design(BiquadShape::highPass, 6000, 0, 0.5412f, sampleRate);
    Biquad second = Biquad::design(BiquadShape::highPass, 6000, 0, 1.3066f, sampleRate);
    double high = 0, all = 0;
    for (std::size_t i = 0; i < to; ++i) {
        const double h = second.process(first.process(samples[i]));
        if (i >= from) high += h * h, all += double(samples[i]) * samples[i];
    }
    return 10.0 * std::log10(std::max(high, 1e-30) / std::max(all, 1e-30));
}

/// The largest step from one sample to the next in samples[from, to): what a cut or a jump makes, to
/// be compared with the signal's own.
inline float largestStep(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, samples.size());
    float step = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
        step = std::max(step, std::abs(samples[i] - samples[i - 1]));
    return step;
}

}  // namespace fw::test
