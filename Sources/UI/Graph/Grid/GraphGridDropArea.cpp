// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridDropArea.hpp"

#include <QGraphicsSceneDragDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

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
    if (rect == rect_) return;
    prepareGeometryChange();
    rect_ = rect;
    ++revision_;
}

void GraphGridBackdropItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    // Some hundred faint lines, each as tall or wide as the view, cost more than a frame's other parts
    // together: they are drawn once for the visible part and copied while it stays.
    picture_.paint(*painter, rect_, *option, widget, revision_, [this](QPainter& lines) { paintLines(lines); });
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
