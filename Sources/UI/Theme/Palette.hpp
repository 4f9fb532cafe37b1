// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QLinearGradient>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/PatchModel/DeviceThemeColor.hpp"

/// Every colour the views take from one place. Fixed colours are made once on first use (thread-safe)
/// and shared; the accent is read from the settings on every use, so a change reaches the next paint.
/// All are opaque sRGB unless stated.
namespace fw::Color {

/// The user's accent, "brandAccentHex"; #9D7BFF when absent or not a colour text. Thread: main queue.
QColor fwAccent();
inline constexpr std::string_view accentKey = "brandAccentHex";
inline constexpr std::string_view defaultAccentHex = "#9D7BFF";

/// A colour text: surrounding spaces and tabs trimmed, one leading "#" dropped, three hex digits
/// doubled to six; six hex digits of either case give the colour, anything else nothing.
std::optional<QColor> fwColor(std::string_view hex);

const QColor& fwInk();     ///< #0B0B0E, darkest background
const QColor& fwInk2();    ///< #141418
const QColor& fwWine();    ///< #1F1F23
const QColor& fwPaper();   ///< #F2F2F0, primary text
const QColor& fwMuted();   ///< #8A8A92, secondary text, off state
const QColor& fwAlert();   ///< #CF5046, alert red
const QColor& fwStage();   ///< #0B0B0E, window background
const QColor& fwBand();    ///< #101014
const QColor& fwCell();    ///< #141418, card fill
const QColor& fwLine();    ///< #2E2E33, hairlines
const QColor& fwRun();     ///< #3FB268, running and done
const QColor& fwWarn();    ///< #E8C545, warning yellow
const QColor& fwOrange();  ///< #F0872F
const QColor& fwBlue();    ///< #4C8DFF

/// `color` at `opacity`.
QColor withOpacity(const QColor& color, double opacity);
/// What the painter shows where `over` is laid on the opaque `below`, to the last bit: one opaque fill
/// in its place looks the same and blends nothing.
QColor layered(const QColor& below, const QColor& over);

}  // namespace fw::Color

namespace fw {

/// The traffic-light gradient of the meters, from `start` to `end` given as fractions of the painted
/// rectangle (object bounding mode): solid green to 62 %, yellow at 78 %, red from 94 %.
QLinearGradient ampelGradient(QPointF start, QPointF end);

/// The two groups of theme colours of the graph window.
namespace GraphUITheme::Drawer {
const QColor& background();                ///< fwStage
const QColor& primaryText();               ///< fwPaper
const QColor& secondaryText();             ///< fwMuted
const QColor& rowBackground();             ///< fwInk2
const QColor& emptyBackground();           ///< fwInk
const QColor& effectBackground();          ///< fwCell
const QColor& effectDisabledBackground();  ///< fwInk2
const QColor& effectBorder();              ///< fwLine
}  // namespace GraphUITheme::Drawer

namespace GraphUITheme::ViewModeSwitch {
const QColor& background();          ///< sRGB 0.16, 0.16, 0.18
const QColor& border();              ///< white at 7 %
const QColor& selectedBackground();  ///< fwStage
const QColor& selectedText();        ///< fwPaper
const QColor& idleText();            ///< fwMuted
}  // namespace GraphUITheme::ViewModeSwitch

/// The icon tints of the cards.
namespace CardTint {

struct Option {
    /// What an endpoint stores as its tint key.
    std::string key;
    /// The German label, localised when the list is first built.
    std::string label;
    QColor color;
};

/// Grey 0.58 at 32 %: an icon without a (known) tint key.
const QColor& neutralGray();
/// 0.62, 0.24, 0.22 at 85 %: a source whose icon is the microphone.
const QColor& micRed();
/// The nine tints in menu order: gray, red, copper, petrol, violet, olive, steel, berry, gold.
const std::vector<Option>& options();
/// The colour of the option with exactly this key; nothing for no key or an unknown one.
std::optional<QColor> color(const std::optional<std::string>& key);

}  // namespace CardTint

/// The colour a patch colour key stands for in the sidebar and the graph pane's background.
QColor themeColor(DeviceThemeColor key);

/// Makes the application's widgets dark on the palette's colours (window, text, accent).
/// Thread: GUI thread, after the application object exists.
void applyApplicationPalette();

}  // namespace fw
