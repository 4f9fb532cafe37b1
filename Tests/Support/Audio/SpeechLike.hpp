// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace fw::test {

/// A voiced sound for tests of voice processing: 150 Hz with twenty harmonics lifted around two formants
/// (700 Hz and 1.8 kHz), in syllables of 300 ms and pauses of 200 ms, peaking near 0.5.
inline std::vector<float> speechLike(std::size_t frames, double sampleRate = 48000) {
    std::vector<float> s(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        double v = 0;
        for (int h = 1; h <= 20; ++h) {
            const double f = 150.0 * h;
            const double a =
                (1 + 2 * std::exp(-std::pow((f - 700) / 300, 2)) + std::exp(-std::pow((f - 1800) / 400, 2))) / h;
            v += a * std::sin(2 * std::numbers::pi * f * t + h);
        }
        const double phase = std::fmod(t, 0.5);
        s[i] = static_cast<float>(0.1 * v * (phase < 0.3 ? std::sin(std::numbers::pi * phase / 0.3) : 0.0));
    }
    return s;
}

/// Whether frame `i` of speechLike() falls well inside a pause.
inline bool inSpeechPause(std::size_t i, double sampleRate = 48000) {
    const double phase = std::fmod(static_cast<double>(i) / sampleRate, 0.5);
    return phase > 0.33 && phase < 0.48;
}

/// Whether frame `i` of speechLike() falls in the loud middle of a syllable.
inline bool inSyllable(std::size_t i, double sampleRate = 48000) {
    const double phase = std::fmod(static_cast<double>(i) / sampleRate, 0.5);
    return phase > 0.1 && phase < 0.2;
}

}  // namespace fw::test
