// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "App/PatchModel/RouteConfig.hpp"
#include "UI/Matrix/MatrixModel.hpp"

/// The arithmetic of a crosspoint's gain gestures and of its route module's meter, without a screen.
/// The gestures move a fader position (GainTaper), not the gain itself.
/// Thread: main queue (the taper setting is read at every call).
namespace fw::Matrix {

/// Points of vertical drag per unit of fader position.
inline constexpr double dragScale = 110;
/// A press that moves less than this is a click.
inline constexpr double dragThreshold = 4;
/// Fader positions per unit of wheel delta.
inline constexpr float wheelStep = 0.01f;

/// The fader position of a gain, by the user's taper setting.
float gainPosition(float gain);
/// The gain a drag of `dy` points (downward positive) from the position `base` sets: up 110 points
/// raise the position by 1, kept within 0…2.
float dragGain(float base, double dy);

/// The route module's readout: "100%", and at full density "+0.0 dB" or "−∞ dB".
std::string percentText(float gain);
std::string decibelText(float gain);
/// "L/R" for both channels, else the channel word in capitals.
std::string channelBadge(const std::string& fromChannel);
/// What assistive technology hears of a route module: "Mikro nach Lautsprecher", and "74 Prozent,
/// Kanal both" with the readout's percent and the route's channel as stored.
std::string moduleLabel(const std::string& rowName, const std::string& columnName);
std::string moduleValue(float gain, const std::string& fromChannel);
/// Where the gain marker stands in a meter of width `w`: 24 points of label, then the position's
/// share (0…1) of the rest less the marker's 2.5 points.
double markerOffset(float gain, double width);

/// The levels a line feeds before its routes: a source's (its mono value on both sides) times its
/// channel gains while it plays; a bus's loudest playing member per side times the chain's gain.
using Levels = std::map<std::string, std::vector<float>>;
std::array<float, 2> rowSignalLevels(const Row& row, float chainGain, const Levels& sourceLevels);
/// What the route carries: the line's levels times the route's gain, one side dropped for a one-channel
/// route; silence while the patch stops, the route is muted or at gain 0.
std::array<float, 2> routeMeterLevels(const std::array<float, 2>& rowLevels, const RouteConfig& route, bool running);
/// Sound flows over the route now: it plays, the line has sound above 0.001, and the output plays at a
/// mix gain above 0.
bool carrying(const std::array<float, 2>& rowLevels, const RouteConfig& route, bool running,
              const PatchEndpoint& output, float outputMixGain);

}  // namespace fw::Matrix
