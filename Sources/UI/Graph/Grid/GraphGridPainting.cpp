// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridPainting.hpp"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "UI/SceneKit/GraphQt.hpp"

namespace fw::GraphGridPainting {
namespace {

using Line = GraphGridBackdrop::Line;

bool isVertical(const Line& line) { return line.from.x == line.to.x; }

void drawLines(QPainter& painter, const std::vector<Line>& lines, bool vertical, bool horizontal) {
    for (const auto& line : lines) {
        if (isVertical(line) ? !vertical : !horizontal) continue;
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(line.opacity)), 0.5));
        painter.drawLine(toQt(line.from), toQt(line.to));
    }
}

// One row or column of a picture: the lines of one direction drawn as they fall on it.
QImage strip(const QPainter& painter, const QTransform& device, const QRect& area, QSizeF frame,
             const std::vector<Line>& lines, bool vertical) {
    QImage strip(vertical ? QSize(area.width(), 1) : QSize(1, area.height()), QImage::Format_ARGB32_Premultiplied);
    strip.fill(Qt::transparent);
    QPainter lane(&strip);
    lane.setRenderHints(painter.renderHints());
    lane.setWorldTransform(device * QTransform::fromTranslate(-area.left(), -area.top()));
    // Clipped as the picture is: the raster engine rounds a clipped line's coverage its own way.
    lane.setClipRect(QRectF(QPointF(), frame));
    drawLines(lane, lines, vertical, !vertical);
    return strip;
}

}  // namespace

void paintEachLine(QPainter& painter, QSizeF frame, const std::vector<Line>& lines) {
    painter.save();
    painter.setClipRect(QRectF(QPointF(), frame), Qt::IntersectClip);
    drawLines(painter, lines, true, true);
    painter.restore();
}

void paint(QPainter& painter, QSizeF frame, const std::vector<Line>& lines) {
    // A vertical line over a whole view is a fill of a thousand spans, some hundred of them tens of
    // milliseconds; but away from the frame's edges such a line looks alike in every row, and a
    // horizontal one in every column. So the inside gets one row of the one and one column of the
    // other, copied; only the pixels along the frame's edges are drawn line by line.
    const QTransform device = painter.deviceTransform();
    const qreal ratio = painter.device()->devicePixelRatio();
    if (painter.device()->devType() != QInternal::Image || painter.hasClipping() ||
        device.type() > QTransform::TxScale)
        return paintEachLine(painter, frame, lines);
    const auto& image = static_cast<const QImage&>(*painter.device());
    // Whole pixels at least one pixel inside the frame: there every line's coverage is that of the strip.
    const QRectF edges = device.mapRect(QRectF(QPointF(), frame));
    const QRect inside = QRect(QPoint(static_cast<int>(std::ceil(edges.left())) + 1,
                                      static_cast<int>(std::ceil(edges.top())) + 1),
                               QPoint(static_cast<int>(std::floor(edges.right())) - 2,
                                      static_cast<int>(std::floor(edges.bottom())) - 2)) &
                         image.rect();
    const QTransform world = painter.worldTransform();
    painter.save();
    // Device pixels from here: copies and fills land on whole pixels.
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    if (image.format() != QImage::Format_ARGB32_Premultiplied || inside.width() < 2 || inside.height() < 2 ||
        painter.deviceTransform().type() != QTransform::TxNone) {
        painter.restore();
        return paintEachLine(painter, frame, lines);
    }
    // The vertical lines first, as line by line: where lines cross, the later one is blended on top.
    const QImage row = strip(painter, device, inside, frame, lines, true);
    const int rows = std::min(32, inside.height());
    QImage block(inside.width(), rows, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rows; ++y) std::copy_n(row.constScanLine(0), row.bytesPerLine(), block.scanLine(y));
    // On a clear picture, blending a row over it is copying it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (int y = inside.top(); y <= inside.bottom(); y += rows)
        painter.drawImage(QPoint(inside.left(), y), block,
                          QRect(0, 0, inside.width(), std::min(rows, inside.bottom() + 1 - y)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QImage column = strip(painter, device, inside, frame, lines, false);
    for (int y = 0; y < inside.height(); ++y) {
        // The lines are white: unpremultiplied, the strip's pixel is white at the line's coverage.
        const QRgb pixel = reinterpret_cast<const QRgb*>(column.constScanLine(y))[0];
        if (qAlpha(pixel) != 0)
            painter.fillRect(QRect(inside.left(), inside.top() + y, inside.width(), 1),
                             QColor::fromRgba(qUnpremultiply(pixel)));
    }
    // The pixels around the inside, line by line.
    const QRect all = image.rect();
    const QRect bands[] = {
        QRect(all.left(), all.top(), all.width(), inside.top() - all.top()),
        QRect(all.left(), inside.bottom() + 1, all.width(), all.bottom() - inside.bottom()),
        QRect(all.left(), inside.top(), inside.left() - all.left(), inside.height()),
        QRect(inside.right() + 1, inside.top(), all.right() - inside.right(), inside.height()),
    };
    for (const QRect& band : bands) {
        if (band.isEmpty()) continue;
        // Only the lines that reach the band: the raster engine walks a clipped line's whole length.
        std::vector<Line> near;
        for (const auto& line : lines) {
            const QRectF reach = device.mapRect(QRectF(toQt(line.from), toQt(line.to))).adjusted(-2, -2, 2, 2);
            if (reach.intersects(band)) near.push_back(line);
        }
        painter.save();
        painter.setClipRect(band);
        painter.setWorldTransform(world);
        paintEachLine(painter, frame, near);
        painter.restore();
    }
    painter.restore();
}

}  // namespace fw::GraphGridPainting
