// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <string_view>

/// What the menu-bar panel's and the stream bar's rows share: labels in one font and colour, names cut
/// to one line, section captions and dividers.
/// Thread: GUI thread.
namespace fw::PanelStyle {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
void setColor(QLabel& label, const QColor& color);
/// Shows `text` on one line within `width`, cut with "…"; the whole text as the tooltip when cut.
void setElidedText(QLabel& label, const QString& text, int width);
/// A symbol drawn `size` points high in a box `width` wide.
QLabel* symbol(std::string_view name, double size, const QColor& color, int width, QWidget* parent);
void setSymbol(QLabel& label, std::string_view name, double size, const QColor& color);
/// A caption of an unfolded row: IBM Plex Mono 8.5 semibold, muted, spaced by 0.6.
QLabel* sectionLabel(const QString& text, QWidget* parent);
/// A hairline across the panel.
QWidget* divider(QWidget* parent);

}  // namespace fw::PanelStyle
