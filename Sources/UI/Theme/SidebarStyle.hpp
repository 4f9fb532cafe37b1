// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

/// The few pieces the sidebar's sections are made of.
/// Thread: GUI thread.
namespace fw::SidebarStyle {

/// A text in a font and colour.
QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
/// A section's caption: 10 points semibold, spaced 1.4, grey ("SZENEN", "VIRTUELLE GERÄTE").
QLabel* caption(const QString& text, QWidget* parent);
/// A line one point high across its row.
QWidget* hairline(const QColor& color, QWidget* parent);

}  // namespace fw::SidebarStyle
