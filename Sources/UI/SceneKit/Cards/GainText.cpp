// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/GainText.hpp"

#include <fmt/printf.h>

#include <cmath>

#include "App/PatchModel/GainTaper.hpp"

namespace fw {

std::string gainPercentText(float gain) {
    const float finite = std::isfinite(gain) ? gain : 0.0f;
    const float position = GainTaper::position(finite, GainTaper::isLinear());
    return std::to_string(std::lround(static_cast<double>(position) * 100.0)) + "%";
}

std::string gainDecibelText(float value) {
    // Not a number reads as silence rather than "nan dB".
    if (!(value > 0.0005f)) return "−∞ dB";
    return fmt::sprintf("%+.1f dB", 20.0 * std::log10(static_cast<double>(value)));
}

}  // namespace fw
