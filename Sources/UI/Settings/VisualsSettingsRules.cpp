// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/VisualsSettingsRules.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "Foundation/Localization.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::VisualsSettings {
namespace {

// Turns the stored accent text and grid gap into what the settings tab shows, and the tab's
// choices into values fit to be stored. It only reads the defaults and keeps no state, so writing
// is left to the caller. Accents are compared as upper-cased text, not as colours.
std::string upper(std::string_view text) {
    std::string result(text);
    // std::toupper is undefined for negative values, hence the unsigned char for bytes beyond
    // ASCII.
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::toupper(c); });
    return result;
}

// 0…1 to 0…255, halves away from zero (std::lround), out-of-range components held to the range.
int byte(double component) { return static_cast<int>(std::lround(std::clamp(component, 0.0, 1.0) * 255.0)); }

long long wholePoints(double gap) { return static_cast<long long>(std::trunc(gap)); }

}  // namespace

std::string storedAccent(const UserDefaults& defaults) {
    return defaults.stringValue(Color::accentKey).value_or(std::string(Color::defaultAccentHex));
}

std::optional<std::size_t> selectedPreset(std::string_view accent) {
    const std::string stored = upper(accent);
    for (std::size_t i = 0; i < accentPresets.size(); ++i)
        if (upper(accentPresets[i].hex) == stored) return i;
    return std::nullopt;
}

bool offersReset(std::string_view accent) { return upper(accent) != upper(Color::defaultAccentHex); }

QColor wellColor(std::string_view accent) { return Color::fwColor(accent).value_or(Color::fwAccent()); }

std::optional<std::string> hexText(const QColor& color) {
    if (!color.isValid()) return std::nullopt;
    const QColor rgb = color.toRgb();
    return fmt::format("#{:02X}{:02X}{:02X}", byte(rgb.redF()), byte(rgb.greenF()), byte(rgb.blueF()));
}

double gridGap(const UserDefaults& defaults) {
    double stored = defaultGridGap;
    // Presence is tested on the raw object, because a stored value that is no number must give 24
    // and not the default 32.
    if (defaults.object(gridGapKey)) stored = defaults.doubleValue(gridGapKey).value_or(minGridGap);
    // Has to come before the clamp, which would hand NaN back unchanged. Infinity also ends at 24,
    // not at 128.
    if (!std::isfinite(stored)) stored = minGridGap;
    return std::clamp(stored, double(minGridGap), double(maxGridGap));
}

int gapPosition(double gap) {
    // A gap of 50 lies 6.5 steps above 24, rounds to position 7 and comes back from gapAt() as 52.
    const double position = std::round((std::clamp(gap, double(minGridGap), double(maxGridGap)) - minGridGap) / gridGapStep);
    return static_cast<int>(position);
}

int gapAt(int position) {
    return std::clamp(minGridGap + gridGapStep * position, minGridGap, maxGridGap);
}

std::string gapValueText(double gap) { return localizedFormat("%lld pt", wholePoints(gap)); }

std::string gapAccessibleValue(double gap) { return localizedFormat("%lld Punkte", wholePoints(gap)); }

}  // namespace fw::VisualsSettings
