// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Matrix/MatrixGain.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "App/PatchModel/GainTaper.hpp"
#include "Foundation/Localization.hpp"
#include "UI/SceneKit/Cards/GainText.hpp"

namespace fw::Matrix {

// Turns gains into fader positions and back, formats the readouts of a route module and works out
// what its meter shows. The functions keep no state between calls, but the position ones ask
// GainTaper for the user's taper each time. Levels pass through in steps: rowSignalLevels makes
// one pair for a line, and routeMeterLevels and carrying take that pair together with a route.
float gainPosition(float gain) { return GainTaper::position(gain, GainTaper::isLinear()); }

float dragGain(float base, double dy) {
    // With 110 points per unit, a drag up by 55 (dy = -55) from position 0.75 gives 1.25; a drag
    // down by 110 gives -0.25, which the next line lifts to 0.
    float position = std::min(base - static_cast<float>(dy) / static_cast<float>(dragScale), 2.0f);
    // Written as a negated comparison so that NaN ends at 0 too.
    if (!(position > 0)) position = 0;
    return GainTaper::limited(GainTaper::gain(position, GainTaper::isLinear()));
}

std::string percentText(float gain) { return gainPercentText(gain); }

std::string decibelText(float gain) { return gainDecibelText(gain); }

std::string channelBadge(const std::string& fromChannel) {
    if (fromChannel == RouteConfig::both) return "L/R";
    std::string upper = fromChannel;
    // The parameter is unsigned because toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return upper;
}

std::string moduleLabel(const std::string& rowName, const std::string& columnName) {
    return localizedFormat("%s nach %s", rowName, columnName);
}

std::string moduleValue(float gain, const std::string& fromChannel) {
    const auto percent = std::lround(static_cast<double>(gainPosition(gain)) * 100);
    return localizedFormat("%lld Prozent, Kanal %s", static_cast<long long>(percent), fromChannel);
}

double markerOffset(float gain, double width) {
    float f = gainPosition(gain);
    if (!(f > 0)) f = 0;
    f = std::min(f, 1.0f);
    // At position 0.5 and width 126.5 the marker stands at 24 + 50 = 74. A meter narrower than
    // 26.5 points leaves it at 24.
    return 24 + std::max(0.0, (width - 24 - 2.5) * f);
}

namespace {

bool plays(const PatchEndpoint& endpoint) { return endpoint.enabled && endpoint.connected && !endpoint.muted; }

std::array<float, 2> sourceLevels(const PatchEndpoint& source, const Levels& levels) {
    if (!plays(source)) return {0, 0};
    const auto found = levels.find(source.uid);
    if (found == levels.end() || found->second.empty()) return {0, 0};
    const auto& values = found->second;
    const float left = values[0];
    const float right = values.size() > 1 ? values[1] : values[0];
    return {left * source.gainL, right * source.gainR};
}

}  // namespace

std::array<float, 2> rowSignalLevels(const Row& row, float chainGain, const Levels& levels) {
    if (row.kind == Row::Kind::source) return sourceLevels(row.source, levels);
    // Sides are compared separately: members at (0.2, 0.6) and (0.5, 0.1) give (0.5, 0.6). A bus
    // without members stays silent.
    std::array<float, 2> loudest{0, 0};
    for (const auto& member : row.members) {
        const auto l = sourceLevels(member, levels);
        loudest = {std::max(loudest[0], l[0]), std::max(loudest[1], l[1])};
    }
    return {loudest[0] * chainGain, loudest[1] * chainGain};
}

std::array<float, 2> routeMeterLevels(const std::array<float, 2>& rowLevels, const RouteConfig& route, bool running) {
    if (!running || route.muted || !(route.gain > 0)) return {0, 0};
    std::array<float, 2> result{rowLevels[0] * route.gain, rowLevels[1] * route.gain};
    if (route.fromChannel == RouteConfig::left) result[1] = 0;
    if (route.fromChannel == RouteConfig::right) result[0] = 0;
    return result;
}

bool carrying(const std::array<float, 2>& rowLevels, const RouteConfig& route, bool running,
              const PatchEndpoint& output, float outputMixGain) {
    if (!running || route.muted || !(route.gain > 0)) return false;
    // Sound on one side is enough.
    if (!(std::max(rowLevels[0], rowLevels[1]) > 0.001f)) return false;
    return plays(output) && outputMixGain > 0;
}

}  // namespace fw::Matrix
