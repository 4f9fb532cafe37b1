// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Ducking/DuckEnvelope.hpp"

#include <cmath>

namespace fw {

float DuckEnvelope::process(float peak, int frames, double sampleRate, float thresholdLinear, float floorGain,
                            float attackMs, float releaseMs) noexcept {
    const bool over = peak >= thresholdLinear;
    const float target = over ? floorGain : 1.0f;
    const bool falling = over ? floorGain < gain : gain > 1.0f;
    float t = falling ? attackMs : releaseMs;
    // A time that is not a number counts as the shortest one too, so the gain never turns into NaN.
    if (!(t >= 0.1f)) t = 0.1f;
    const auto c = static_cast<float>(std::exp(-static_cast<double>(frames) / (sampleRate * t / 1000.0)));
    gain = gain * c + target * (1.0f - c);
    return gain;
}

}  // namespace fw
