// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlCommandValues.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "App/PatchModel/GainTaper.hpp"

namespace fw::ControlCommandValues {

// Turns the value of a control command into something a handler can use, or throws the 422 failure
// that answers the request. The two checks accept only the exact type held in the request and
// convert nothing. The gain functions work on fader positions: they clamp the position to the top
// first and only then let the taper turn it into a gain.
bool boolValue(const ControlCommandRequest& request) {
    if (request.value)
        if (const bool* value = std::get_if<bool>(&*request.value)) return *value;
    throw failure(422, "invalid_value", "This command requires a boolean value.");
}

double finiteNumber(const ControlCommandRequest& request) {
    if (request.value)
        if (const double* value = std::get_if<double>(&*request.value); value && std::isfinite(*value))
            return *value;
    throw failure(422, "invalid_value", "This command requires a finite numeric value.");
}

float finiteFloat(double value) {
    // Converting a double beyond float's range is undefined: it is held within it first.
    constexpr double largest = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -largest, largest));
}

float gainAt(double position, float top) {
    // Clamped as a double, so that a huge position never reaches the narrowing cast.
    const auto held = static_cast<float>(std::clamp(position, 0.0, static_cast<double>(top)));
    return GainTaper::gain(held, GainTaper::isLinear());
}

float gainMoved(float current, double delta, float top) {
    // Read once, so that both conversions below use the same taper.
    const bool linear = GainTaper::isLinear();
    // The delta is fader travel, not gain: position 0.9 moved by 0.3 under a top of 1 is held at
    // 1, and that position becomes the gain.
    const double position = GainTaper::position(current, linear) + delta;
    return GainTaper::gain(static_cast<float>(std::clamp(position, 0.0, static_cast<double>(top))), linear);
}

}  // namespace fw::ControlCommandValues
