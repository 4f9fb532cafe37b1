// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMargins>

class QAbstractScrollArea;
class QScrollBar;

namespace fw::SlimScrollBar {

/// The handle's thickness in points.
inline constexpr int handleWidth = 6;

/// Gives a scroll bar over a dark surface the program's slim look: a rounded, faint light handle on no
/// groove and without arrows, brighter under the pointer or while dragged. `inset` keeps the handle that
/// far from the bar's edges, e.g. clear of a rounded frame's corner; the bar is as thick as the handle
/// and its insets across it. Set the bar's orientation first.
void apply(QScrollBar& bar, QMargins inset = {});

/// Both bars of a scroll area, each kept `inset` points clear of the area's edges.
void apply(QAbstractScrollArea& area, int inset = 2);

}  // namespace fw::SlimScrollBar
