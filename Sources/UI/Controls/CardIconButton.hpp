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

/// The press feedback of round icon buttons: while pressed the label shrinks to 0.86 about its centre
/// and brightens by 0.12, springing in and out (0.2 s).
class GraphIconPressStyle {
public:
    explicit GraphIconPressStyle(QAbstractButton& button);

    /// 0 (released) … 1 (pressed), with the spring's overshoot.
    double amount() const { return press_.currentValue().toDouble(); }
    double scale() const { return 1 - 0.14 * amount(); }
    double brightness() const { return 0.12 * amount(); }

    /// Paints what `draw` paints into the button's `rect`, scaled and brightened by the press.
    void paint(QPainter& painter, const QRectF& rect, const std::function<void(QPainter&)>& draw) const;

private:
    QVariantAnimation press_;
};

}  // namespace fw
