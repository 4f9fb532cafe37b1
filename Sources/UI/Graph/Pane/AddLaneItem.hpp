// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsObject>
#include <QVariantAnimation>
#include <functional>

namespace fw {

/// The slot after the last lane foot: invisible until the pointer is over it, then "NEUE SPUR" under a
/// plus; a click anywhere in it adds the next lane. Disabled with eight lanes. Thread: GUI thread.
class AddLaneItem final : public QGraphicsObject {
public:
    AddLaneItem(std::function<void()> add, std::function<void(bool)> hovered, QGraphicsItem* parent = nullptr);

    void setSize(QSizeF size);
    /// The lanes the own device has now: the help names the next pair's channels.
    void setPairCount(int pairs);
    bool isHovered() const noexcept { return hovered_; }

    QRectF boundingRect() const override { return {QPointF(), size_}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    std::function<void()> add_;
    std::function<void(bool)> onHover_;
    QSizeF size_;
    bool hovered_ = false;
    QVariantAnimation fade_;
};

}  // namespace fw
