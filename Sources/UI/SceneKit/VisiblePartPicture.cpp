// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SceneKit/VisiblePartPicture.hpp"

#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace fw {

void VisiblePartPicture::paint(QPainter& painter, const QRectF& bounds, const QStyleOptionGraphicsItem& option,
                               QWidget* widget, std::uint64_t revision, const std::function<void(QPainter&)>& draw,
                               const QColor& ground) {
    const QTransform device = painter.worldTransform();
    // A rotated or sheared view has no pixel grid to keep a picture on.
    if (device.type() > QTransform::TxScale) {
        if (ground.alpha() != 0) painter.fillRect(bounds, ground);
        return draw(painter);
    }
    const QPointF origin = device.map(QPointF());
    const QPoint whole(static_cast<int>(std::floor(origin.x())), static_cast<int>(std::floor(origin.y())));
    const QTransform local = device * QTransform::fromTranslate(-whole.x(), -whole.y());
    QRect visible = device.mapRect(bounds).toAlignedRect();
    visible &= widget ? widget->rect() : device.mapRect(option.exposedRect).toAlignedRect();
    if (visible.isEmpty()) return;
    const QRect wanted = visible.translated(-whole);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    const bool stale =
        image_.isNull() || revision_ != revision || transform_ != local || ratio_ != ratio || !area_.contains(wanted);
    if (stale) {
        // The last picture's memory is drawn over: a fresh one of a view's size costs a page fault for
        // every few pixels on its first fill, and every zoom step changes the size. A picture never
        // outgrows the view, so memory for the view's size is taken at once, without copying.
        const QSize pixels = wanted.size() * ratio;
        if (image_.size() != pixels) {
            const auto bytesFor = [](QSize size) {
                return static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4;
            };
            const std::size_t bytes = bytesFor(pixels);
            if (memorySize_ < bytes) {
                image_ = QImage();
                memorySize_ = std::max(bytes, widget ? bytesFor(widget->size() * ratio) : bytes);
                memory_ = std::make_unique_for_overwrite<uchar[]>(memorySize_);
            }
            image_ = QImage(memory_.get(), pixels.width(), pixels.height(), pixels.width() * 4,
                            QImage::Format_ARGB32_Premultiplied);
        }
        image_.setDevicePixelRatio(ratio);
        image_.fill(Qt::transparent);
        if (ground.alpha() != 0) {
            // The pixels whose middle lies within the bounds, as an unsmoothed fill would take them.
            const QRectF under = local.mapRect(bounds).translated(-wanted.left(), -wanted.top());
            const QRect pixelsUnder =
                QRect(QPoint(qRound(under.left() * ratio), qRound(under.top() * ratio)),
                      QPoint(qRound(under.right() * ratio) - 1, qRound(under.bottom() * ratio) - 1)) &
                image_.rect();
            const QRgb premultiplied = qPremultiply(ground.rgba());
            for (int y = pixelsUnder.top(); y <= pixelsUnder.bottom(); ++y)
                std::fill_n(reinterpret_cast<QRgb*>(image_.scanLine(y)) + pixelsUnder.left(), pixelsUnder.width(),
                            premultiplied);
        }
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
