// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Theme/FerrowaveMark.hpp"

#include <QPainter>
#include <cmath>

#include "UI/Theme/FerrowaveBrand.hpp"

namespace fw {

// Shows the brand mark as a fixed square that lets mouse events through, rendering it again on
// each paint so that it follows the palette and the screen's pixel ratio.
FerrowaveMark::FerrowaveMark(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(sizeHint());
    setAccessibleName(QString());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize FerrowaveMark::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void FerrowaveMark::paintEvent(QPaintEvent*) {
    const qreal scale = devicePixelRatioF();
    // Device pixels, rounded up: a size of 24 at a ratio of 1.5 needs 36.
    const int pixels = static_cast<int>(std::ceil(size_ * scale));
    QImage image = FerrowaveBrand::markImage(pixels, palette().color(foregroundRole()));
    image.setDevicePixelRatio(scale);
    QPainter(this).drawImage(QPointF(0, 0), image);
}

}  // namespace fw
