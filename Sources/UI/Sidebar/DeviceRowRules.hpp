// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <optional>
#include <string>
#include <string_view>

/// What a patch row in the sidebar shows apart from its master controls: the patch's colour, the
/// border by selection, drop target and hover, the run state's pill and strip, the dimming of a
/// stopped patch, and what a rename commits. Plain rules; the row only paints them.
/// Thread: main queue.
namespace fw::DeviceRowRules {

/// The colour of the patch's colour key; teal's for a key that names no patch colour.
QColor patchColor(std::string_view colorKey);

struct Border {
    QColor color;
    double width;
    friend bool operator==(const Border&, const Border&) = default;
};
/// The first that applies: a drop target is blue, a selected running patch the accent, a selected
/// stopped one white (2 points); other rows white 1.2 points; white is brighter while hovered.
Border border(bool dropTarget, bool selected, bool running, bool hovering);

struct StatusPill {
    std::string text;
    QColor color;
};
/// "ACTIVE" in green while the patch runs, "OFF" in grey while it is stopped.
StatusPill statusPill(bool running);

/// The capsule at the row's trailing edge: the patch colour while running, grey at 55 % while stopped.
QColor runStripColor(bool running, const QColor& patchColor);

/// A stopped patch's symbol and output tile are drawn at saturation 0.15 and opacity 0.55.
inline constexpr double stoppedSaturation = 0.15;
inline constexpr double stoppedOpacity = 0.55;
/// `color` with its saturation scaled by `saturation` (0…1) and its alpha by `opacity`.
QColor dimmed(const QColor& color, double saturation, double opacity);

/// What confirming a rename writes: the draft without the white space and line breaks at its ends, or
/// nothing when that leaves it empty (the old name stays).
std::optional<std::string> committedName(std::string_view draft);

}  // namespace fw::DeviceRowRules
