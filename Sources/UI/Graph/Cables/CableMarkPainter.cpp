// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableMarkPainter.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>
#include <vector>

#include "UI/Graph/Cables/CableShapes.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw::CableMarkPainter {
namespace {

// Draws the marks that sit on cables and ports: plugs, cross and tee junctions, lane plugs and
// empty jacks. Each mark is built up from back to front with plain fills and strokes, so the order
// of the calls decides what stays visible. Shapes and sizes come from CableShapes, while this code
// adds colours, gradients and stacking. The helpers set the pen and brush they need and leave them
// set, so each step chooses its own before drawing.
QColor outlineColor() { return Color::withOpacity(Qt::black, 0.9); }

QPolygonF polygon(const std::vector<GraphPoint>& points) {
    QPolygonF result;
    result.reserve(static_cast<qsizetype>(points.size()));
    for (const auto& p : points) result << toQt(p);
    return result;
}

void strokeOutline(QPainter& painter, const QPolygonF& outline) {
    QPen pen(outlineColor(), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    // Without this the brush left from the body fill would paint the polygon's inside again, over
    // a junction's dot.
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outline);
}

void paintDot(QPainter& painter, QPointF centre, double pulse) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::withOpacity(Color::fwAccent(), CableShapes::junctionDotOpacity(pulse)));
    const double r = CableShapes::junctionDot / 2;
    painter.drawEllipse(centre, r, r);
}

QRectF centred(QPointF centre, double width, double height) {
    return {centre.x() - width / 2, centre.y() - height / 2, width, height};
}

void paintJackHole(QPainter& painter, QPointF centre) {
    // The gradient is solid black out to 5 from the centre and reaches a very dark grey at 10. It
    // is fixed to painter coordinates, so it is made anew for each centre.
    QRadialGradient hole(centre, 10);
    hole.setColorAt(0, Qt::black);
    hole.setColorAt(0.5, Qt::black);
    hole.setColorAt(1, QColor::fromRgbF(0.055f, 0.05f, 0.055f));
    painter.setPen(Qt::NoPen);
    painter.setBrush(hole);
    const double r = CableShapes::jackHole / 2;
    painter.drawEllipse(centre, r, r);
}

void strokeRing(QPainter& painter, QPointF centre, const QColor& color) {
    painter.setPen(QPen(color, CableShapes::jackRingWidth));
    painter.setBrush(Qt::NoBrush);
    const double r = CableShapes::jackHole / 2;
    // The pen is centred on the hole's edge, so half of the ring's width falls inside the hole and
    // half outside.
    painter.drawEllipse(centre, r, r);
}

}  // namespace

QColor body() { return QColor::fromRgbF(0.15f, 0.15f, 0.17f); }

void paintPlug(QPainter& painter, QPointF centre, CardConnectorEdge edge, const std::optional<QColor>& ledColor) {
    const GraphSize size = CableShapes::plugMarkSize(edge);
    const QRectF rect = centred(centre, size.width, size.height);
    const QPolygonF outline = polygon(CableShapes::plug(fromQt(rect), edge));
    painter.setPen(Qt::NoPen);
    painter.setBrush(body());
    painter.drawPolygon(outline);
    strokeOutline(painter, outline);
    if (!ledColor) return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(*ledColor);
    const double r = CableShapes::plugLed / 2;
    // The LED's centre is given relative to the mark's top left corner, not to `centre`, hence the
    // addition. It is drawn after the outline and so lies on top.
    painter.drawEllipse(rect.topLeft() + toQt(CableShapes::plugLedCentre(edge)), r, r);
}

void paintCrossJunction(QPainter& painter, QPointF centre, double pulse) {
    constexpr double size = CableShapes::junctionSize, arm = CableShapes::junctionArm;
    // Both bars have the body's colour, so where they overlap nothing changes: plain fills give what a
    // lighten blend of the two would.
    painter.setPen(Qt::NoPen);
    painter.setBrush(body());
    painter.drawRect(centred(centre, size, arm));
    painter.drawRect(centred(centre, arm, size));
    paintDot(painter, centre, pulse);
    // Outlining the joined plus, not the two bars, keeps lines from crossing the middle.
    strokeOutline(painter, polygon(CableShapes::plus(fromQt(centred(centre, size, size)))));
}

void paintTeeJunction(QPainter& painter, QPointF centre, CardConnectorEdge branch, double pulse) {
    constexpr double size = CableShapes::junctionSize, arm = CableShapes::junctionArm;
    constexpr double groupHeight = (size + arm) / 2;   // 20.02, the stem's length
    constexpr double stemShift = (size - arm) / 4;     // 3.99
    painter.save();
    // The origin moves to the centre before the turn, so the tee rotates about its own middle and
    // the shapes below can use coordinates around zero.
    painter.translate(centre);
    painter.rotate(CableShapes::teeRotation(branch));
    // The stem fades in from the bar's top edge; the fade ends under the opaque bar, so the stem goes
    // first and the bar over it.
    const QRectF stem(-arm / 2, -groupHeight / 2 + stemShift, arm, groupHeight);
    // The two constants above imply a size of 28 and an arm of 12.04. The stem then runs from
    // −10.01 + 3.99 = −6.02, the bar's top edge, down to 14. The fade is complete at −6.02 + 0.55
    // × 20.02, about 4.99, before the bar's lower edge at 6.02, so the visible part of the stem is
    // opaque.
    QLinearGradient fade(stem.topLeft(), stem.bottomLeft());
    fade.setColorAt(0, Color::withOpacity(body(), 0));
    fade.setColorAt(0.55, body());
    fade.setColorAt(1, body());
    painter.setPen(Qt::NoPen);
    painter.setBrush(fade);
    painter.drawRect(stem);
    painter.setBrush(body());
    painter.drawRect(QRectF(-size / 2, -arm / 2, size, arm));
    strokeOutline(painter, polygon(CableShapes::tee({-size / 2, -groupHeight / 2, size, groupHeight})));
    painter.restore();
    // `centre` is in the caller's coordinates, so the dot has to wait for the restore; under the
    // moved origin it would be shifted twice.
    paintDot(painter, centre, pulse);
}

void paintLanePlug(QPainter& painter, QPointF centre, const QColor& ringColor) {
    paintJackHole(painter, centre);
    strokeRing(painter, centre, ringColor);
    const QRectF head = centred(centre, CableShapes::plugHead, CableShapes::plugHead);
    const QPointF highlight(head.x() + 0.38 * head.width(), head.y() + 0.32 * head.height());
    // The highlight sits up and left of the head's middle; for a head 10 wide it would be at 3.8,
    // 3.2 from the corner. The colours run from 1 to 8 away from it, and beyond 8 the darkest one
    // continues to the rim.
    QRadialGradient shine(highlight, 8, highlight, 1);
    shine.setColorAt(0, QColor::fromRgbF(0.3f, 0.295f, 0.33f));
    shine.setColorAt(0.5, QColor::fromRgbF(0.13f, 0.13f, 0.15f));
    shine.setColorAt(1, QColor::fromRgbF(0.03f, 0.03f, 0.038f));
    painter.setPen(QPen(outlineColor(), 1));
    painter.setBrush(shine);
    painter.drawEllipse(head);
}

void paintEmptyJack(QPainter& painter, QPointF centre, const QColor& ringColor) {
    paintJackHole(painter, centre);
    // The opacity is 0.9 of the ring colour's own alpha, so a colour with alpha 0.5 is asked for
    // at 0.45.
    strokeRing(painter, centre, Color::withOpacity(ringColor, ringColor.alphaF() * 0.9));
}

}  // namespace fw::CableMarkPainter
