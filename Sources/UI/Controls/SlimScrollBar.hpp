// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMargins>

class QScrollBar;

namespace fw::SlimScrollBar {

/// The handle's width in points.
inline constexpr int handleWidth = 6;

/// Gives a vertical scroll bar over a dark surface the program's slim look: a rounded, faint light handle
/// on no groove and without arrows, brighter under the pointer or while dragged. `inset` keeps the
/// handle that far from the bar's edges, e.g. clear of a rounded frame's corner; the bar is as wide as
/// the handle and its side insets.
void apply(QScrollBar& bar, QMargins inset = {});

}  // namespace fw::SlimScrollBar
