// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <initializer_list>

namespace fw {

/// Draws `widget`'s text in `color`.
void setTextColor(QWidget& widget, const QColor& color);
/// The settings' footnote: small secondary text that wraps.
QLabel* settingsFootnote(const QString& text, QWidget* parent = nullptr);
/// A control's label in the settings.
QLabel* settingsLabel(const QString& text, QWidget* parent = nullptr);

/// A row with the title on the left and the control on the right, and the footnote (when not empty)
/// under them.
QWidget* settingsControlRow(const QString& title, QWidget* control, const QString& footnote = {});
/// A row of widgets stacked from the top, `spacing` apart.
QWidget* settingsStackRow(std::initializer_list<QWidget*> widgets, int spacing = 4);

}  // namespace fw
