// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QAbstractButton>
#include <QVariantAnimation>

namespace fw {

/// What the small round and square buttons of the cards share: a hover state that eases in and out
/// over 0.12 s, and, for circular ones, a hit area that is the circle. Subclasses paint; a click is
/// reported through QAbstractButton::clicked.
/// Thread: GUI thread.
class CardIconButton : public QAbstractButton {
public:
    /// 0 (not hovered) … 1 (hovered), eased.
    double hoverAmount() const { return hover_.currentValue().toDouble(); }
    bool isHovered() const noexcept { return hovered_; }

protected:
    CardIconButton(QSizeF size, bool circular, QWidget* parent);

    bool hitButton(const QPoint& position) const override;

    /// The power switch's and the gear's common parts: growing to 1.035 about the centre while
    /// hovered, and the dark disc (black 32 %, 46 % hovered) under everything else.
    void growWhileHovered(QPainter& painter) const;
    void paintDisc(QPainter& painter) const;
    /// The thin outline (white 12 %) over the disc.
    void paintOutline(QPainter& painter) const;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    QSizeF size_;

private:
    void setHovered(bool hovered);

    bool circular_;
    bool hovered_ = false;
    QVariantAnimation hover_;
};

}  // namespace fw
