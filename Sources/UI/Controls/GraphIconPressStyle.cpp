// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/GraphIconPressStyle.hpp"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace fw {

// Turns a button's pressed and released signals into an animated amount, from which scale() and
// brightness() follow. paint() draws the label into its own image first, so that brightening
// affects the label alone, and then draws that image scaled. The signal handlers keep this
// object's address, so it must live as long as the button can send them.
GraphIconPressStyle::GraphIconPressStyle(QAbstractButton& button) {
    press_.setStartValue(0.0);
    press_.setEndValue(0.0);
    press_.setDuration(200);
    // A spring of damping 0.62 overshoots a little; OutBack is its closest easing.
    press_.setEasingCurve(QEasingCurve::OutBack);
    QObject::connect(&press_, &QVariantAnimation::valueChanged, &button, [&button] { button.update(); });
    const auto go = [this](double target) {
        press_.stop();
        press_.setStartValue(press_.currentValue());
        press_.setEndValue(target);
        press_.start();
    };
    QObject::connect(&button, &QAbstractButton::pressed, &button, [go] { go(1.0); });
    QObject::connect(&button, &QAbstractButton::released, &button, [go] { go(0.0); });
}

void GraphIconPressStyle::paint(QPainter& painter, const QRectF& rect, const std::function<void(QPainter&)>& draw) const {
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The image is sized in device pixels to stay sharp: 38 points at a ratio of 2 give 76 pixels.
    QImage label((rect.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    label.setDevicePixelRatio(ratio);
    label.fill(Qt::transparent);
    {
        QPainter inner(&label);
        inner.setRenderHint(QPainter::Antialiasing);
        inner.translate(-rect.topLeft());
        draw(inner);
        // The overshoot on release can push the value below 0, and then no white is added.
        if (brightness() > 0) {
            // SourceAtop keeps the label's own alpha, so transparent areas around the symbol stay
            // transparent.
            inner.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            inner.fillRect(rect, QColor::fromRgbF(1, 1, 1, static_cast<float>(std::min(1.0, brightness()))));
        }
    }
    painter.save();
    painter.translate(rect.center());
    painter.scale(scale(), scale());
    painter.translate(-rect.center());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect.topLeft(), label);
    painter.restore();
}

}  // namespace fw
