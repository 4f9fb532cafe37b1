// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/DimEffect.hpp"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <QWidget>

namespace fw {

DimEffect::DimEffect(QObject* parent) : QGraphicsEffect(parent) {
    setEnabled(false);
}

void DimEffect::setDimming(CardDimming dimming) {
    if (dimming == dimming_) return;
    dimming_ = dimming;
    dimmedFrom_ = 0;
    setEnabled(!dimming_.isIdentity());
    update();
}

void DimEffect::draw(QPainter* painter) {
    if (dimming_.isIdentity()) return drawSource(painter);
    auto* widget = qobject_cast<QWidget*>(parent());
    if (!widget) {
        // An item's pixmap in device coordinates keeps it sharp under the graph's zoom.
        QPoint offset;
        QPixmap pixmap =
            sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
        if (pixmap.isNull()) return;
        if (pixmap.cacheKey() != dimmedFrom_) {
            dimmed_ = pixmap.toImage();
            dimming_.apply(dimmed_);
            dimmedFrom_ = pixmap.cacheKey();
        }
        painter->save();
        painter->setWorldTransform(QTransform());
        painter->drawImage(offset, dimmed_);
        painter->restore();
        return;
    }
    // A widget's device-coordinate pixmap is rendered unscaled, which garbles it under the zoom: render
    // it at the device's scale ourselves and let the painter place it in the widget's own coordinates.
    const QTransform device = painter->deviceTransform();
    const double scale =
        std::max({std::hypot(device.m11(), device.m12()), std::hypot(device.m21(), device.m22()), 0.01});
    const QSize pixels(static_cast<int>(std::ceil(widget->width() * scale)),
                       static_cast<int>(std::ceil(widget->height() * scale)));
    if (pixels.isEmpty()) return;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter offscreen(&image);
        offscreen.setRenderHints(painter->renderHints());
        offscreen.scale(scale, scale);
        // Without the window background, as the widget shows itself on the card.
        widget->render(&offscreen, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    dimming_.apply(image);
    const QRectF area(0, 0, pixels.width() / scale, pixels.height() / scale);
    // In a card, the clip Qt sets for a widget's effect misses the widget's place in the card: the
    // picture would be cut down to nothing. It is clipped to where the widget is instead, within what
    // the window repaints.
    QPaintEngine* engine = painter->paintEngine();
    const QRegion effectClip = engine->systemClip();
    engine->setSystemClip(device.mapRect(area).toAlignedRect());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(area, image);
    painter->restore();
    engine->setSystemClip(effectClip);
}

}  // namespace fw
