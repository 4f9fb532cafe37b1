// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsObject>
#include <functional>
#include <string>

#include "UI/Matrix/MatrixHeadRules.hpp"

namespace fw {

/// Draws nothing and holds other items, so that they fade or move together.
/// Thread: GUI thread.
class MatrixLayerItem final : public QGraphicsItem {
public:
    explicit MatrixLayerItem(QGraphicsItem* parent = nullptr) : QGraphicsItem(parent) {
        setFlag(ItemHasNoContents);
        setAcceptedMouseButtons(Qt::NoButton);
    }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

/// A bus line's filter tag beside its first member's card: "FILTER", the chain's name, its effects and
/// gain; a click opens the chain in the inspector. Faded while no member plays into the bus.
/// Thread: GUI thread.
class MatrixFilterTagItem final : public QGraphicsObject {
public:
    MatrixFilterTagItem(Matrix::BusHead head, double height, std::function<void()> open, QGraphicsItem* parent = nullptr);

    const Matrix::BusHead& head() const noexcept { return head_; }
    /// The chain's and the members' values as the patch has them now.
    void setHead(Matrix::BusHead head);
    /// The inspector shows the chain: an accent outline.
    void setSelected(bool selected);
    bool isSelected() const noexcept { return selected_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
    Matrix::BusHead head_;
    double height_;
    std::function<void()> open_;
    bool selected_ = false;
};

/// A capsule over a head's card that takes no clicks: the count of a bus's further members, or the note
/// of a chain without a source.
/// Thread: GUI thread.
class MatrixHeadCapsuleItem final : public QGraphicsItem {
public:
    struct Look {
        QString text;
        QFont font;
        QColor ink;
        double fillOpacity = 0.7;
        /// Before the text, 5 apart; none when empty.
        std::string symbol;
        double padX = 6;
        double padY = 3;
    };
    explicit MatrixHeadCapsuleItem(Look look, QGraphicsItem* parent = nullptr);

    const Look& look() const noexcept { return look_; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    Look look_;
    QSizeF size_;
};

}  // namespace fw
