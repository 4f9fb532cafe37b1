// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/Cards/DimEffect.hpp"

#include <QEvent>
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
    widgetPictureStale_ = true;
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
    // Every change of a widget asks its window for a repaint first; a widget moved to another window
    // is drawn afresh.
    if (QWidget* window = widget->window(); window != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window;
        window->installEventFilter(this);
        widgetPictureStale_ = true;
    }
    if (widgetPictureStale_ || scale != widgetPictureScale_ || widgetPicture_.size() != pixels) {
        widgetPicture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        widgetPicture_.fill(Qt::transparent);
        {
            QPainter offscreen(&widgetPicture_);
            offscreen.setRenderHints(painter->renderHints());
            offscreen.scale(scale, scale);
            // Without the window background, as the widget shows itself on the card.
            widget->render(&offscreen, QPoint(), QRegion(), QWidget::DrawChildren);
        }
        dimming_.apply(widgetPicture_);
        widgetPictureScale_ = scale;
        widgetPictureStale_ = false;
    }
    const QRectF area(0, 0, pixels.width() / scale, pixels.height() / scale);
    // In a card, the clip Qt sets for a widget's effect misses the widget's place in the card: the
    // picture would be cut down to nothing. It is clipped to where the widget is instead, within what
    // the window repaints.
    QPaintEngine* engine = painter->paintEngine();
    const QRegion effectClip = engine->systemClip();
    engine->setSystemClip(device.mapRect(area).toAlignedRect());
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(area, widgetPicture_);
    painter->restore();
    engine->setSystemClip(effectClip);
}

bool DimEffect::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::UpdateLater)
        widgetPictureStale_ = true;
    return QGraphicsEffect::eventFilter(watched, event);
}

}  // namespace fw
