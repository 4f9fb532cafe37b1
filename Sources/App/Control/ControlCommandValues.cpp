// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/ControlCommandValues.hpp"

#include <algorithm>
#include <cmath>

#include "App/PatchModel/GainTaper.hpp"

namespace fw::ControlCommandValues {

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

float gainAt(double position, float top) {
    const float held = std::clamp(static_cast<float>(position), 0.0f, top);
    return GainTaper::gain(held, GainTaper::isLinear());
}

float gainMoved(float current, double delta, float top) {
    const bool linear = GainTaper::isLinear();
    const double position = GainTaper::position(current, linear) + delta;
    return GainTaper::gain(std::clamp(static_cast<float>(position), 0.0f, top), linear);
}

}  // namespace fw::ControlCommandValues
