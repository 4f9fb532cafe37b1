// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridBackdropItem.hpp"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include "UI/Graph/Grid/GraphGridBackdrop.hpp"
#include "UI/Graph/Grid/GraphGridPainting.hpp"
#include "UI/SceneKit/GraphQt.hpp"

namespace fw {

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
    painter.translate(rect_.topLeft());
    GraphGridPainting::paint(painter, rect_.size(), GraphGridBackdrop::lines(fromQt(rect_.size()), spacing_));
    painter.restore();
}

}  // namespace fw
