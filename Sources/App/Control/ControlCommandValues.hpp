// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "App/Control/ControlServer.hpp"

// What every command family shares: its refusals, the value checks and the fader arithmetic.
namespace fw::ControlCommandValues {

using Failure = ControlServer::CommandFailure;

inline Failure failure(int status, const char* code, std::string message) {
    return Failure{status, ControlErrorPayload{code, std::move(message)}};
}

/// The bool value, or the 422 for a missing or other value.
bool boolValue(const ControlCommandRequest& request);
/// The finite number value, or the 422 for a missing, other or non-finite value.
double finiteNumber(const ControlCommandRequest& request);

/// A finite number as a float; one beyond float's range becomes its largest (or lowest) value.
float finiteFloat(double value);

/// The linear gain of a fader position held within 0…`top`, with the user's taper.
float gainAt(double position, float top);
/// The linear gain after moving the fader of `current` by `delta`, held within 0…`top`.
float gainMoved(float current, double delta, float top);

}  // namespace fw::ControlCommandValues
