// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cmath>
#include <numbers>
#include <vector>

namespace fw::test {

/// The level, as the root mean square of a sine, at which `samples` (at `sampleRate`) carry the tone of
/// `frequency`: what one source playing that tone is heard at, whatever else plays beside it. The window
/// should hold whole periods of each tone measured (4800 frames at 48 kHz for tones on a 10 Hz grid), so
/// that tones do not leak into one another.
inline float toneLevel(const std::vector<float>& samples, double frequency, double sampleRate = 48000.0) {
    if (samples.empty()) return 0.0f;
    // Goertzel's filter at the tone's frequency.
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    const double amplitude = 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
    return static_cast<float>(amplitude / std::numbers::sqrt2);
}

}  // namespace fw::test
