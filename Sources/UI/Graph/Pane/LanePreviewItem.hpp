// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsItem>

namespace fw {

/// The dashed outline of the lane that adding one would make. Thread: GUI thread.
class LanePreviewItem final : public QGraphicsItem {
public:
    explicit LanePreviewItem(QGraphicsItem* parent = nullptr) : QGraphicsItem(parent) {
        setAcceptedMouseButtons(Qt::NoButton);
    }
    void setRect(QRectF rect) {
        prepareGeometryChange();
        rect_ = rect;
    }
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF rect_;
};

}  // namespace fw
