// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <filesystem>
#include <optional>
#include <string_view>

class QPainter;

/// The symbols views name ("mic.fill", "gearshape.fill", …), drawn from the one free icon set the
/// program ships (Phosphor, in the resources' "Symbols" folder, MIT). One table maps each name to its
/// picture; a name without one is drawn as a neutral dashed circle and logged once.
/// Thread: GUI thread.
namespace fw::Symbols {

/// The picture of a symbol name; nothing for a name the table does not map.
std::optional<std::filesystem::path> file(std::string_view name);
bool isKnown(std::string_view name);

/// The symbol in `color`, fitted into a `pixels` × `pixels` square, centred, keeping its proportions.
QImage image(std::string_view name, int pixels, const QColor& color);
/// The same as an icon for menus and buttons, `size` logical pixels at the screen's pixel ratio.
QIcon icon(std::string_view name, const QColor& color, int size = 16);
/// Draws the symbol into `rect` (fitted, centred).
void paint(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color);

}  // namespace fw::Symbols
