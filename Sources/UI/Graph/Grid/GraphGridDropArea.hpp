// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsObject>
#include <functional>

#include "UI/SceneKit/Cards/GraphCardMetrics.hpp"

namespace fw {

class GraphGridDropDelegate;

/// The graph content as the place cards are dropped on: lies behind the cards, covers the content's
/// rectangle, draws nothing and hands every drag over it to the grid's drop delegate, in the content's
/// coordinates (its own).
/// Thread: GUI thread.
class GraphGridDropArea final : public QGraphicsObject {
public:
    GraphGridDropArea(GraphGridDropDelegate& delegate, QGraphicsItem* parent = nullptr);

    void setRect(const QRectF& rect);
    /// The density slots are measured with; the setting's by default.
    void setDensity(std::function<GraphCardDensity()> density) { density_ = std::move(density); }

    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

protected:
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    GraphGridDropDelegate& delegate_;
    QRectF rect_;
    std::function<GraphCardDensity()> density_;
};

}  // namespace fw
