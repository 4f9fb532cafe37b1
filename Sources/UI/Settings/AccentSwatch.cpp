// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/AccentSwatch.hpp"

#include <QPainter>
#include <utility>

#include "UI/Theme/Palette.hpp"

namespace fw {

// Paints a colour button in one of two shapes, fixed at construction together with its size: a 22
// × 22 circle or a 40 × 24 framed well. The setters store a value and ask for a repaint only when
// it differs, and paintEvent draws everything from those fields. Selection shows on the circle
// alone; the well ignores it.
AccentSwatch::AccentSwatch(QColor color, Shape shape, QWidget* parent)
    : QAbstractButton(parent), color_(std::move(color)), shape_(shape) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(shape == Shape::swatch ? sizeHint() : QSize(40, 24));
}

void AccentSwatch::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    update();
}

void AccentSwatch::setColor(const QColor& color) {
    if (color_ == color) return;
    color_ = color;
    update();
}

void AccentSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (shape_ == Shape::well) {
        painter.setPen(QPen(underMouse() ? Color::fwMuted() : Color::fwLine(), 1));
        painter.setBrush(Color::fwWine());
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        // The four-pixel inset leaves a band of the background between the frame and the colour.
        painter.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 3, 3);
        return;
    }
    // Half of the two-pixel ring falls outside its path, so one pixel of inset keeps it from being
    // cut off. At 22 pixels the circle is 20 high with a radius of 10.
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    const double radius = circle.height() / 2;
    painter.drawRoundedRect(circle, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(selected_ ? Color::fwPaper() : Color::withOpacity(Qt::white, 0.15), 2));
    painter.drawRoundedRect(circle, radius, radius);
}

}  // namespace fw
