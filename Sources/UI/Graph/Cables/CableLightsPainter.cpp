// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cables/CableLightsPainter.hpp"

#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <algorithm>

#include "UI/Graph/Cables/CableStrokePainter.hpp"
#include "UI/SceneKit/GraphQt.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

namespace {

// Prepares the glow and core outlines of each cable once, then fills them frame by frame at an
// opacity that follows the cable's brightness. A frame has two passes: first glow, core and LED
// chain cable by cable, then the bridges over them. Lights and brightness values are matched by
// index, and bridges refer to lights by the same index. The painter's pen and brush are changed
// and not put back.
QPainterPath outline(const QPainterPath& path, double width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    return stroker.createStroke(path);
}

}  // namespace

PaintedLight PaintedLight::of(CableLightItem item) {
    PaintedLight light;
    // Each core adds one entry to both lists, which lets the frame loop use a single index for
    // `glows` and `cores`.
    for (const auto& core : item.cores) {
        const QPainterPath path = toQt(core);
        light.glows.push_back(outline(path, CableLights::glowWidth));
        light.cores.push_back(outline(path, CableStroke::coreWidth));
    }
    if (!item.polyline.empty()) {
        QRectF box(toQt(item.polyline.front()), QSizeF(0, 0));
        for (const auto& p : item.polyline) box = box.united(QRectF(toQt(p), QSizeF(0, 0)));
        // The glow is the widest thing the layer paints; the strands lie 2 points beside the line.
        const double margin = CableLights::glowWidth / 2 + CableStroke::strandOffset + 1;
        light.bounds = box.adjusted(-margin, -margin, margin, margin);
    }
    // The item is moved last because the steps above still read its cores and polyline.
    light.item = std::move(item);
    return light;
}

namespace CableLightsPainter {
namespace {

QPen pen(const QColor& color, double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join) {
    QPen pen(color, width, Qt::SolidLine, cap, join);
    pen.setMiterLimit(10);
    return pen;
}

void paintChain(QPainter& painter, const Polyline& polyline, std::int64_t step, double gain, const QColor& color) {
    painter.setPen(Qt::NoPen);
    // The cable's brightness scales each LED's own intensity. With a gain of 0.5 the head's halo
    // is drawn at 0.5 × 0.9 × 0.35 = 0.1575 and its white centre at 0.45.
    for (const auto& led : CableLights::chain(polyline, step)) {
        const QPointF centre = toQt(led.centre);
        painter.setBrush(Color::withOpacity(color, gain * led.intensity * 0.35));
        painter.drawEllipse(centre, CableLights::haloDiameter / 2, CableLights::haloDiameter / 2);
        painter.setBrush(Color::withOpacity(Qt::white, gain * led.intensity));
        painter.drawEllipse(centre, CableLights::ledDiameter / 2, CableLights::ledDiameter / 2);
    }
}

}  // namespace

void paintFrame(QPainter& painter, std::span<const PaintedLight> lights, std::span<const double> brightness,
                std::span<const PaintedBridge> bridges, std::int64_t step, const QColor& color) {
    // With no lit cable there is nothing for the bridges either, since a bridge needs a lit lower
    // cable.
    if (std::none_of(brightness.begin(), brightness.end(), CableLights::isLit)) return;
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        // There is no bounds check here: `brightness` must be at least as long as `lights`.
        const double b = brightness[i];
        if (!CableLights::isLit(b)) continue;
        const PaintedLight& light = lights[i];
        for (std::size_t c = 0; c < light.cores.size(); ++c) {
            painter.fillPath(light.glows[c], Color::withOpacity(color, CableLights::glowOpacity(b)));
            painter.fillPath(light.cores[c], Color::withOpacity(color, CableLights::coreOpacity(b)));
        }
        paintChain(painter, light.item.polyline, step, b, color);
    }
    // Bridges wait until the lights are done; drawn inside the loop above, one could be covered by
    // the glow of a cable later in the list.
    for (const auto& bridge : bridges) {
        // A negative index becomes a very large unsigned number, so the one comparison below
        // rejects it together with indices past the end.
        const auto lower = static_cast<std::size_t>(bridge.lower), upper = static_cast<std::size_t>(bridge.upper);
        if (lower >= lights.size() || upper >= lights.size()) continue;
        const auto core = CableLights::bridgeCore(brightness[lower], lights[upper].item, brightness[upper]);
        if (!core) continue;
        // Butt caps: the patch ends exactly where the upper cable's own stroke continues.
        painter.setPen(pen(Color::withOpacity(Qt::black, CableStroke::outlineOpacity), CableStroke::outlineWidth,
                           Qt::FlatCap, Qt::MiterJoin));
        painter.drawLine(bridge.line);
        // The three strokes follow the same line in a fixed order, outline, jacket, core, because
        // each is laid over the one before.
        painter.setPen(pen(CableStrokePainter::jacket(), CableStroke::jacketWidth, Qt::FlatCap, Qt::MiterJoin));
        painter.drawLine(bridge.line);
        // The accent core takes the colour passed in for this frame, so that it matches the lit
        // cores painted above; other cores keep the cable painter's own colours.
        const QColor coreColor = core->color == CableColor::accent ? color : CableStrokePainter::color(core->color);
        painter.setPen(pen(Color::withOpacity(coreColor, core->opacity), CableStroke::coreWidth, Qt::FlatCap, Qt::MiterJoin));
        painter.drawLine(bridge.line);
    }
}

}  // namespace CableLightsPainter
}  // namespace fw
