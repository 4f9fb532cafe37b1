// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/GainTaper.hpp"

#include <cmath>

#include "Foundation/UserDefaults.hpp"

namespace fw::GainTaper {

float position(float gain, bool linear) {
    const float g = gain > 0 ? gain : 0.0f;  // NaN fails the comparison too
    return linear || g >= 1 ? g : std::cbrt(g);
}

float gain(float position, bool linear) {
    return linear || position >= 1 ? position : position * position * position;
}

float faderRange(float scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0f; }

float limited(float gain, float upper) {
    return gain > upper ? upper : gain > 0 ? gain : 0.0f;
}

bool isLinear() {
    return UserDefaults::standard().boolValue("gainTaperLinear").value_or(false);
}

float moved(float g, float delta) {
    const bool linear = isLinear();
    const float raw = position(g, linear) + delta;
    const float q = raw > 2 ? 2.0f : raw > 0 ? raw : 0.0f;  // a delta that is not a number ends at 0
    return gain(q, linear);
}

}  // namespace fw::GainTaper
