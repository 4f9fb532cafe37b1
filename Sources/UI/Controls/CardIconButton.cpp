// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/CardIconButton.hpp"

#include <QPainter>
#include <cmath>

namespace fw {

// Keeps one eased hover value and turns it into the growth and disc darkness that subclasses paint
// with. Enter and leave events go through setHovered(), which retargets the animation; each new
// value asks for a repaint, and the painting helpers read it through hoverAmount(). The widget's
// size is rounded up to whole pixels, while painting and circular hits use the exact size_.
CardIconButton::CardIconButton(QSizeF size, bool circular, QWidget* parent)
    : QAbstractButton(parent), size_(size), circular_(circular) {
    setFixedSize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    setCursor(Qt::PointingHandCursor);
    hover_.setStartValue(0.0);
    hover_.setEndValue(0.0);
    hover_.setDuration(120);
    hover_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&hover_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

bool CardIconButton::hitButton(const QPoint& position) const {
    // With a 38 by 38 circle the centre is (19, 19) and r is 19: (2, 2) gives 578 > 361 and
    // misses, (19, 1) gives 324 and hits.
    if (!circular_) return rect().contains(position);
    const QPointF d = QPointF(position) - QRectF(QPointF(), size_).center();
    const double r = std::min(size_.width(), size_.height()) / 2;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void CardIconButton::growWhileHovered(QPainter& painter) const {
    const QPointF centre = QRectF(QPointF(), size_).center();
    // The transform stays on the painter, so whatever the caller draws afterwards grows too.
    const double grow = 1 + 0.035 * hoverAmount();
    painter.translate(centre);
    painter.scale(grow, grow);
    painter.translate(-centre);
}

void CardIconButton::paintDisc(QPainter& painter) const {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, static_cast<float>(0.32 + 0.14 * hoverAmount())));
    painter.drawEllipse(QRectF(QPointF(), size_).adjusted(0.5, 0.5, -0.5, -0.5));
}

void CardIconButton::paintOutline(QPainter& painter) const {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
    painter.drawEllipse(QRectF(QPointF(), size_).adjusted(0.5, 0.5, -0.5, -0.5));
}

void CardIconButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void CardIconButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void CardIconButton::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    hover_.stop();
    // Starting from the current value avoids a jump when the pointer turns back midway: leaving at
    // 0.6 runs from 0.6 to 0.
    hover_.setStartValue(hover_.currentValue());
    hover_.setEndValue(hovered ? 1.0 : 0.0);
    hover_.start();
}

}  // namespace fw
