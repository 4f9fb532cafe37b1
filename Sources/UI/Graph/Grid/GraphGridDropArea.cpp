// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridDropArea.hpp"

#include <QGraphicsSceneDragDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>
#include <cmath>

#include "UI/Foundation/QtText.hpp"
#include "UI/Graph/GraphQt.hpp"
#include "UI/Graph/Grid/GraphGridBackdrop.hpp"
#include "UI/Graph/Grid/GraphGridDrop.hpp"

namespace fw {

GraphGridDropArea::GraphGridDropArea(GraphGridDropDelegate& delegate, QGraphicsItem* parent)
    : QGraphicsObject(parent), delegate_(delegate), density_([] { return GraphCardMetrics::density(); }) {
    setAcceptDrops(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(-1);
}

void GraphGridDropArea::setRect(const QRectF& rect) {
    prepareGeometryChange();
    rect_ = rect;
}

void GraphGridDropArea::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    event->setAccepted(event->mimeData()->hasText() && delegate_.validate());
}

void GraphGridDropArea::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
    const auto operation = delegate_.moved(fromQt(event->pos() - rect_.topLeft()), density_());
    if (operation == GraphGridDropDelegate::Operation::move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void GraphGridDropArea::dragLeaveEvent(QGraphicsSceneDragDropEvent*) {
    delegate_.exited();
}

void GraphGridDropArea::dropEvent(QGraphicsSceneDragDropEvent* event) {
    const bool moved = delegate_.drop(utf8(event->mimeData()->text()));
    event->setDropAction(Qt::MoveAction);
    event->setAccepted(moved);
}

GraphGridBackdropItem::GraphGridBackdropItem(double spacing, QGraphicsItem* parent)
    : QGraphicsItem(parent), spacing_(spacing) {
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(-2);
}

void GraphGridBackdropItem::setRect(const QRectF& rect) {
    prepareGeometryChange();
    rect_ = rect;
}

void GraphGridBackdropItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    const QTransform device = painter->worldTransform();
    if (device.type() > QTransform::TxScale) return paintLines(*painter);
    // Some hundred faint lines, each as tall or wide as the view, cost more than a frame's other parts
    // together: they are drawn once into a picture of the visible part and copied from it while the
    // zoom, the sub-pixel offset and the rectangle stay; scrolling by whole pixels keeps it too.
    const QPointF origin = device.map(QPointF());
    const QPoint whole(static_cast<int>(std::floor(origin.x())), static_cast<int>(std::floor(origin.y())));
    const QTransform local = device * QTransform::fromTranslate(-whole.x(), -whole.y());
    QRect visible = device.mapRect(rect_).toAlignedRect();
    visible &= widget ? widget->rect() : device.mapRect(option->exposedRect).toAlignedRect();
    if (visible.isEmpty()) return;
    const QRect wanted = visible.translated(-whole);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    if (picture_.transform != local || picture_.rect != rect_ || picture_.ratio != ratio ||
        !picture_.area.contains(wanted)) {
        picture_ = {QImage(wanted.size() * ratio, QImage::Format_ARGB32_Premultiplied), local, wanted, rect_, ratio};
        picture_.image.setDevicePixelRatio(ratio);
        picture_.image.fill(Qt::transparent);
        QPainter lines(&picture_.image);
        lines.setRenderHints(painter->renderHints());
        lines.setWorldTransform(local * QTransform::fromTranslate(-wanted.left(), -wanted.top()));
        paintLines(lines);
    }
    const QPoint from = wanted.topLeft() - picture_.area.topLeft();
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(QRectF(visible), picture_.image,
                       QRectF(QPointF(from) * ratio, QSizeF(wanted.size()) * ratio));
    painter->restore();
}

void GraphGridBackdropItem::paintLines(QPainter& painter) const {
    painter.save();
    painter.setClipRect(rect_);
    painter.translate(rect_.topLeft());
    for (const auto& line : GraphGridBackdrop::lines(fromQt(rect_.size()), spacing_)) {
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, static_cast<float>(line.opacity)), 0.5));
        painter.drawLine(toQt(line.from), toQt(line.to));
    }
    painter.restore();
}

}  // namespace fw
