// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <functional>
#include <string_view>

#include "UI/MenuBar/PanelButton.hpp"

/// What the menu-bar panel's and the stream bar's rows share: labels in one font and colour, names cut
/// to one line, section captions and dividers.
/// Thread: GUI thread.
namespace fw::PanelStyle {

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
/// Shows `text` on one line within `width`, cut with "…"; the whole text as the tooltip when cut.
void setElidedText(QLabel& label, const QString& text, int width);
/// A symbol drawn `size` points high in a box `width` wide.
QLabel* symbol(std::string_view name, double size, const QColor& color, int width, QWidget* parent);
void setSymbol(QLabel& label, std::string_view name, double size, const QColor& color);
/// A caption of an unfolded row: IBM Plex Mono 8.5 semibold, muted, spaced by 0.6.
QLabel* sectionLabel(const QString& text, QWidget* parent);
/// Lays out `row` as a panel row holding a choice: its symbol, its muted label, and at its end the
/// button that opens the choice's menu (`onClick`), which is returned.
PanelButton* menuRow(QWidget& row, std::string_view symbol, const QString& label, std::function<void()> onClick);
/// The look of that button titled `title`, with the menu's indicator after it.
PanelButton::Look menuButtonLook(const QString& title);
/// A hairline across the panel.
QWidget* divider(QWidget* parent);

}  // namespace fw::PanelStyle
