// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridDropArea.hpp"

#include <QGraphicsSceneDragDropEvent>
#include <QMimeData>

#include "UI/Foundation/QtText.hpp"
#include "UI/Graph/Grid/GraphGridDrop.hpp"
#include "UI/SceneKit/GraphQt.hpp"

namespace fw {

// Translates Qt's drag events into calls on the drop delegate, which holds the drag's state.
// Entering asks whether a card drag is under way, moving updates the target, and leaving or
// dropping ends the drag. The delegate is kept by reference and must outlive this item.
GraphGridDropArea::GraphGridDropArea(GraphGridDropDelegate& delegate, QGraphicsItem* parent)
    : QGraphicsObject(parent), delegate_(delegate), density_([] { return GraphCardMetrics::density(); }) {
    setAcceptDrops(true);
    setAcceptedMouseButtons(Qt::NoButton);
    setZValue(-1);
}

void GraphGridDropArea::setRect(const QRectF& rect) {
    // Must precede the change: the scene has to learn of it while boundingRect still returns the
    // old rectangle.
    prepareGeometryChange();
    rect_ = rect;
}

void GraphGridDropArea::dragEnterEvent(QGraphicsSceneDragDropEvent* event) {
    event->setAccepted(event->mimeData()->hasText() && delegate_.validate());
}

void GraphGridDropArea::dragMoveEvent(QGraphicsSceneDragDropEvent* event) {
    // Subtracting the corner measures from the rectangle's own top-left, wherever setRect put it.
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
    // The drag's source sees an accepted drop only if the host moved the card.
    event->setAccepted(moved);
}

}  // namespace fw
