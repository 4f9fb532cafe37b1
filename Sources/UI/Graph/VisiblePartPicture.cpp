// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/VisiblePartPicture.hpp"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>
#include <cmath>

namespace fw {

void VisiblePartPicture::paint(QPainter& painter, const QRectF& bounds, const QStyleOptionGraphicsItem& option,
                               QWidget* widget, std::uint64_t revision, const std::function<void(QPainter&)>& draw) {
    const QTransform device = painter.worldTransform();
    // A rotated or sheared view has no pixel grid to keep a picture on.
    if (device.type() > QTransform::TxScale) return draw(painter);
    const QPointF origin = device.map(QPointF());
    const QPoint whole(static_cast<int>(std::floor(origin.x())), static_cast<int>(std::floor(origin.y())));
    const QTransform local = device * QTransform::fromTranslate(-whole.x(), -whole.y());
    QRect visible = device.mapRect(bounds).toAlignedRect();
    visible &= widget ? widget->rect() : device.mapRect(option.exposedRect).toAlignedRect();
    if (visible.isEmpty()) return;
    const QRect wanted = visible.translated(-whole);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    if (image_.isNull() || revision_ != revision || transform_ != local || ratio_ != ratio || !area_.contains(wanted)) {
        // The last picture's memory is drawn over when the size stays: a fresh one of a view's size
        // costs a page fault for every few pixels on its first fill.
        const QSize pixels = wanted.size() * ratio;
        if (image_.size() != pixels) image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::transparent);
        transform_ = local;
        area_ = wanted;
        revision_ = revision;
        ratio_ = ratio;
        QPainter picture(&image_);
        picture.setRenderHints(painter.renderHints());
        picture.setWorldTransform(local * QTransform::fromTranslate(-wanted.left(), -wanted.top()));
        draw(picture);
    }
    const QPoint from = wanted.topLeft() - area_.topLeft();
    painter.save();
    painter.setWorldTransform(QTransform());
    painter.drawImage(QRectF(visible), image_, QRectF(QPointF(from) * ratio, QSizeF(wanted.size()) * ratio));
    painter.restore();
}

}  // namespace fw
