// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QPainterPath>
#include <optional>
#include <utility>

#include "UI/Graph/Cables/CableStroke.hpp"

class QPainter;

namespace fw {

/// A cable stroke ready to paint: its paths as the toolkit's, converted once when the layer changes,
/// not in every paint.
struct PaintedStroke {
    QPainterPath base;
    /// Left and right strands of a split cable.
    std::optional<std::pair<QPainterPath, QPainterPath>> split;
    CableStroke stroke;
    double opacity = 1;
    /// Where the stroke paints, outline included.
    QRectF bounds;

    static PaintedStroke of(const CableStroke& stroke, double opacity = 1);
};

/// Paints cables like patch cables: a dark outline, the jacket and the core (or two strands).
/// Thread: GUI thread.
namespace CableStrokePainter {

/// The palette colour a cable rule names.
QColor color(CableColor color);
/// The jacket of every cable and the core of one without signal.
QColor jacket();
QColor offCore();

/// Outline, jacket and core of one stroke, at its opacity as one piece (the caller composites a
/// dimmed stroke offscreen when strokes overlap).
void paint(QPainter& painter, const PaintedStroke& stroke);
/// The three layers without opacity handling: outline, jacket and core or strands.
void paintLayers(QPainter& painter, const PaintedStroke& stroke);
/// The ring around the point a dragged cable snaps to.
void paintSnapRing(QPainter& painter, QPointF centre);

}  // namespace CableStrokePainter
}  // namespace fw
