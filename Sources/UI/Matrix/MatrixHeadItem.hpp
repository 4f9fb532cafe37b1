// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsObject>
#include <functional>
#include <optional>
#include <string>

#include "App/PatchModel/ElementRef.hpp"
#include "UI/SceneKit/EasedValue.hpp"

namespace fw {

/// The heads' shared drag state: the head being dragged and the head a drag is over, by element.
struct MatrixHeadDrag {
    std::optional<ElementRef> dragged;
    std::optional<ElementRef> target;
    /// The target moved: the heads redraw their insertion bars.
    std::function<void()> changed;
};

/// A painted piece of the matrix grid that is not a crosspoint: the corner, a section label, an add
/// head that fades in under the pointer and out again, or the frame over a graph card that heads a line or column (it takes the head's menu and drops, and draws the
/// insertion bar; the card below keeps its own controls).
/// Thread: GUI thread.
class MatrixHeadItem final : public QGraphicsObject {
public:
    enum class Kind { corner, label, addHead, cardHost };
    struct Look {
        Kind kind = Kind::label;
        QString title;
        QString subtitle;
        /// Symbol before the label's title.
        QString symbol;
    };
    MatrixHeadItem(Look look, QSizeF size, QGraphicsItem* parent = nullptr);

    const Look& look() const noexcept { return look_; }
    /// A click (add heads open their menu) and the context menu at a screen point.
    std::function<void(QPoint screen)> onClick;
    std::function<void(QPoint screen)> onMenu;
    bool isHovered() const noexcept { return hovered_; }
    /// How much of an add head's face shows now, 0…1.
    double faceOpacity() const { return face_.value(); }

    /// Makes the head of `element` a drop target of the heads' drag: a drop hands the dragged element to
    /// `onDrop`, whose answer is the drop's. `horizontal`: the insertion bar along the top edge, else the
    /// leading one.
    void setReorder(MatrixHeadDrag* drag, ElementRef element, bool horizontal,
                    std::function<bool(const ElementRef&)> onDrop);
    /// A new size (a label's width follows its columns).
    void setSize(QSizeF size);
    /// A drag of another head is over this one.
    bool showsInsertBar() const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
    void dragEnterEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragMoveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dragLeaveEvent(QGraphicsSceneDragDropEvent* event) override;
    void dropEvent(QGraphicsSceneDragDropEvent* event) override;

private:
    Look look_;
    MatrixHeadDrag* drag_ = nullptr;
    std::optional<ElementRef> element_;
    bool horizontalBar_ = true;
    std::function<bool(const ElementRef&)> onDrop_;
    QSizeF size_;
    bool hovered_ = false;
    /// How much of an add head's face shows.
    EasedValue face_;
};

}  // namespace fw
