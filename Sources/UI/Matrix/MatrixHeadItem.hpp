// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QGraphicsObject>
#include <functional>

namespace fw {

/// A painted piece of the matrix grid that is not a crosspoint: the corner, a section label, a line's
/// or a column's head, a group bar, or an add head that shows itself only under the pointer.
/// Thread: GUI thread.
class MatrixHeadItem final : public QGraphicsObject {
public:
    enum class Kind { corner, label, head, groupBar, addHead };
    struct Look {
        Kind kind = Kind::head;
        QString title;
        QString subtitle;
        /// Symbol before the title (label, head), or the tint of a head or group bar.
        QString symbol;
        QColor tint;
        /// Drawn dimmed: a muted or switched-off endpoint.
        bool dimmed = false;
    };
    MatrixHeadItem(Look look, QSizeF size, QGraphicsItem* parent = nullptr);

    const Look& look() const noexcept { return look_; }
    /// A click (add heads open their menu) and the context menu at a screen point.
    std::function<void(QPoint screen)> onClick;
    std::function<void(QPoint screen)> onMenu;
    bool isHovered() const noexcept { return hovered_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
    Look look_;
    QSizeF size_;
    bool hovered_ = false;
};

}  // namespace fw
