// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace fw {
class UserDefaults;
}

/// The rules of the Visuals settings tab, apart from its widgets: the accent colour with its presets
/// and reset, and the card grid's gap. Both are stored settings that every reader takes afresh.
/// Thread: main queue.
namespace fw::VisualsSettings {

inline constexpr std::string_view gridGapKey = "graphGridGapV1";
inline constexpr double defaultGridGap = 32;
inline constexpr int minGridGap = 24;
inline constexpr int maxGridGap = 128;
inline constexpr int gridGapStep = 4;

struct AccentPreset {
    std::string_view hex;
    /// The German name, shown localised.
    std::string_view name;
};

/// Purple, Blau, Grün, Pink, Amber, Gold. The default accent is none of them.
inline constexpr std::array<AccentPreset, 6> accentPresets{{
    {"#7C3AED", "Purple"},
    {"#3B82F6", "Blau"},
    {"#22B573", "Grün"},
    {"#E64980", "Pink"},
    {"#E0A84F", "Amber"},
    {"#C2A878", "Gold"},
}};

/// The stored accent text as it stands, the default "#9D7BFF" when none is stored.
std::string storedAccent(const UserDefaults& defaults);
/// The preset whose hex equals the stored text, both upper-cased; none for the default or a free colour.
std::optional<std::size_t> selectedPreset(std::string_view accent);
/// "Zurücksetzen" is offered while the stored text, upper-cased, is not the default.
bool offersReset(std::string_view accent);
/// The colour the colour well shows: the stored text's colour, else the palette's accent.
QColor wellColor(std::string_view accent);
/// A picked colour as stored: "#RRGGBB" in upper case from its sRGB components, each ×255 and rounded
/// half away from zero (0.5 → 80); components outside 0…1 are held to it. Nothing for an invalid colour.
std::optional<std::string> hexText(const QColor& color);

/// The gap the tab shows and the graph uses: the stored number held to 24…128 (32 when none is
/// stored, 24 when the stored value is not a number). The stored value itself is left as it is.
double gridGap(const UserDefaults& defaults);
/// The slider's position (0…26) nearest to a gap, and the gap of a position (24 + 4 × position).
int gapPosition(double gap);
int gapAt(int position);
/// "<whole points> pt" and, for assistive technology, "<whole points> Punkte".
std::string gapValueText(double gap);
std::string gapAccessibleValue(double gap);

}  // namespace fw::VisualsSettings
