// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

namespace fw {

/// The percent a gain shows on cards, lane feet and dials: its fader position (the cube root below
/// unity unless the setting "gainTaperLinear" is on) × 100, rounded half away from zero, directly
/// followed by "%". A negative gain, or one that is not a finite number, reads "0%".
/// Thread: main queue (reads the setting).
std::string gainPercentText(float gain);

/// A linear value in decibels: "−∞ dB" (typographic minus) at 0.0005 and below, else 20·log10 with one
/// decimal and its sign always shown ("+0.0 dB", "-7.5 dB"). Thread: any.
std::string gainDecibelText(float value);

}  // namespace fw
