// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

/// The buttons and texts of the program's own sheets and cards (first run, what's new, the tour):
/// dark surfaces with the accent colour, drawn the same everywhere.
/// Thread: main queue.
namespace fw::SheetStyle {

/// A filled button in the accent colour: the step forward.
QPushButton* prominentButton(const QString& text, double fontSize, QFont::Weight weight, QWidget* parent = nullptr);
/// An outlined button: a second choice.
QPushButton* borderedButton(const QString& text, double fontSize, QWidget* parent = nullptr);
/// A text without a frame: leaving or going back.
QPushButton* plainButton(const QString& text, double fontSize, const QColor& color, QWidget* parent = nullptr);
/// A text in the brand's sans serif, wrapping when `wraps`.
QLabel* text(const QString& text, const QFont& font, const QColor& color, bool wraps, QWidget* parent = nullptr);
/// Fills `widget`'s background with `color`.
void fill(QWidget& widget, const QColor& color);

}  // namespace fw::SheetStyle
