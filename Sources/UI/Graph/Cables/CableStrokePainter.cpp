// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableStrokePainter.hpp"

#include <QPainter>
#include <QPen>

#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Converts cable strokes to Qt paths once and then paints them as stacked layers of decreasing
// width. `PaintedStroke::of` keeps the paths, the source stroke and the padded bounds together, so
// painting needs no further conversion. `paint` sends an opaque stroke straight to `paintLayers`,
// while a faded one goes through the same layers into a temporary image that is blended once.
// Colours are chosen by the stroke's own state and looked up here in the palette.
PaintedStroke PaintedStroke::of(const CableStroke& stroke, double opacity) {
    PaintedStroke painted;
    painted.base = toQt(stroke.base);
    if (stroke.split) painted.split = std::pair{toQt(stroke.split->first), toQt(stroke.split->second)};
    painted.stroke = stroke;
    painted.opacity = opacity;
    // Half the outline width plus a margin of 1 gives 6 on each side. The strands need no extra
    // room: at offset 2 and width 1.8 they reach 2.9 from the route, inside the outline's 5. A
    // wider outline or offset has to keep this true, because `paint` sizes its image from these
    // bounds.
    const double half = CableStroke::outlineWidth / 2 + 1;
    painted.bounds = painted.base.boundingRect().adjusted(-half, -half, half, half);
    return painted;
}

namespace CableStrokePainter {
namespace {

// Round caps and joins reach no further than half the pen width past the path, which the padding
// in `PaintedStroke::of` relies on.
QPen roundPen(const QColor& color, double width) {
    QPen pen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

QColor coreColor(const CableStroke::Core& core) { return Color::withOpacity(color(core.color), core.opacity); }

}  // namespace

QColor color(CableColor color) {
    switch (color) {
        case CableColor::accent: return Color::fwAccent();
        case CableColor::run: return Color::fwRun();
        case CableColor::alert: return Color::fwAlert();
        case CableColor::offCore: return offCore();
    }
    return offCore();
}

QColor jacket() { return QColor::fromRgbF(0.137f, 0.137f, 0.169f); }
// Lighter than the jacket, so that an unlit core still stands out against it.
QColor offCore() { return QColor::fromRgbF(0.353f, 0.353f, 0.388f); }

void paintLayers(QPainter& painter, const PaintedStroke& stroke) {
    painter.setBrush(Qt::NoBrush);
    // The order matters, since each narrower layer covers the middle of the one before. Widths 10,
    // 7.5 and 3.2 leave 1.25 of outline and 2.15 of jacket visible on either side of the core.
    painter.setPen(roundPen(Color::withOpacity(Qt::black, CableStroke::outlineOpacity), CableStroke::outlineWidth));
    painter.drawPath(stroke.base);
    painter.setPen(roundPen(jacket(), CableStroke::jacketWidth));
    painter.drawPath(stroke.base);
    const CableStroke& s = stroke.stroke;
    if (!stroke.split) {
        painter.setPen(roundPen(coreColor(s.core()), CableStroke::coreWidth));
        painter.drawPath(stroke.base);
        return;
    }
    painter.setPen(roundPen(coreColor(s.strandCore(s.activeL)), CableStroke::strandWidth));
    painter.drawPath(stroke.split->first);
    painter.setPen(roundPen(coreColor(s.strandCore(s.activeR)), CableStroke::strandWidth));
    painter.drawPath(stroke.split->second);
}

void paint(QPainter& painter, const PaintedStroke& stroke) {
    if (stroke.opacity >= 1) {
        paintLayers(painter, stroke);
        return;
    }
    // The stroke fades as one piece: its core must not shine through its own jacket.
    const QTransform world = painter.worldTransform();
    // The bounds are mapped through the current transform and rounded outwards, so the image
    // covers partly touched pixels as well.
    const QRect device = world.mapRect(stroke.bounds).toAlignedRect();
    if (device.isEmpty()) return;
    QImage layer(device.size(), QImage::Format_ARGB32_Premultiplied);
    // A new `QImage` has undefined contents, so it must be cleared before anything is blended onto
    // it.
    layer.fill(Qt::transparent);
    {
        QPainter offscreen(&layer);
        offscreen.setRenderHint(QPainter::Antialiasing);
        // Qt applies the left factor first: points go through the world transform and are then
        // shifted so that the corner of `device` lands on pixel 0,0 of the image.
        offscreen.setTransform(world * QTransform::fromTranslate(-device.x(), -device.y()));
        paintLayers(offscreen, stroke);
    }
    painter.save();
    // `device` is already in transformed coordinates, so leaving the transform in place would
    // apply it twice. The stroke's opacity multiplies the painter's own: 0.5 on a painter at 0.8
    // gives 0.4.
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * stroke.opacity);
    painter.drawImage(device.topLeft(), layer);
    painter.restore();
}

void paintSnapRing(QPainter& painter, QPointF centre) {
    constexpr double radius = 12;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Color::fwAccent(), 2));
    painter.drawEllipse(centre, radius, radius);
}

}  // namespace CableStrokePainter
}  // namespace fw
