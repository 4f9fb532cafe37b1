// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Menus/DeviceColorMenuButton.hpp"

#include <QPainter>
#include <cmath>

#include "UI/Theme/Palette.hpp"

namespace fw {

// Paints one round colour swatch, centred in the button whatever the button's size. swatchImage()
// is static and draws the picture without a widget; paintEvent() calls it with the stored colour
// and flag and the widget's pixel ratio.
DeviceColorMenuButton::DeviceColorMenuButton(QColor color, bool current, QWidget* parent)
    : QAbstractButton(parent), color_(std::move(color)), current_(current) {}

QImage DeviceColorMenuButton::swatchImage(const QColor& color, bool current, qreal pixelRatio) {
    // At ratio 1.5 this makes 36 pixels. Once the ratio is set on the image, the painter's
    // coordinates are points from 0 to 24.
    const int pixels = static_cast<int>(std::ceil(24 * pixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    if (current) {
        painter.setPen(QPen(Color::withOpacity(Qt::white, 0.85), 2));
        // The pen is 2 wide and centred on the outline, so the ring reaches from 0.5 to 23.5 and
        // is not clipped; its inner edge at 2.5 leaves a gap of 1.5 to the disc.
        painter.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(4, 4, 16, 16));
    return image;
}

void DeviceColorMenuButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QImage swatch = swatchImage(color_, current_, devicePixelRatioF());
    painter.drawImage(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), swatch);
}

}  // namespace fw
