// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QSizeF>
#include <vector>

#include "UI/Graph/Grid/GraphGridBackdrop.hpp"

class QPainter;

/// Drawing the backdrop's grid lines.
namespace fw::GraphGridPainting {

/// Draws `lines` (the backdrop's lines over a frame of `frame` at the painter's origin), clipped to the
/// frame. On a picture, which must be clear where the frame lies, it draws only one row of the vertical
/// lines and one column of the horizontal ones and copies them over the frame's inside: pixel for pixel
/// what `paintEachLine` draws.
void paint(QPainter& painter, QSizeF frame, const std::vector<GraphGridBackdrop::Line>& lines);

/// Draws each line over the whole frame.
void paintEachLine(QPainter& painter, QSizeF frame, const std::vector<GraphGridBackdrop::Line>& lines);

}  // namespace fw::GraphGridPainting
