// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsObject>
#include <QVariantAnimation>
#include <functional>
#include <optional>
#include <string>

namespace fw {

/// The band of a card by which it is moved: six dots in its middle, stronger while the card's header
/// is hovered and strongest (with the open hand) while the pointer is on the band itself. Pressing and
/// moving it beyond the drag distance asks the card for the text the drag carries and starts the drag;
/// nothing else of the card starts one.
/// Thread: GUI thread.
class CardDragGripItem final : public QGraphicsObject {
public:
    /// The drag's text (the card's grid key); none starts no drag.
    using Provider = std::function<std::optional<std::string>()>;

    CardDragGripItem(Provider provider, std::function<void()> ended, QGraphicsItem* parent);

    void setBand(const QRectF& band);
    void setEmphasized(bool emphasized);
    bool isHovering() const noexcept { return hovering_; }
    /// The dots' opacity now (eased over 0.12 s).
    double dotOpacity() const;

    QRectF boundingRect() const override { return band_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    void retarget();
    void startDrag(QWidget* source);

    Provider provider_;
    std::function<void()> ended_;
    QRectF band_;
    bool hovering_ = false;
    bool emphasized_ = false;
    bool pressed_ = false;
    QPointF pressPoint_;
    QVariantAnimation opacity_;
};

}  // namespace fw
