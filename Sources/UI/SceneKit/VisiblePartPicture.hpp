// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QTransform>
#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QStyleOptionGraphicsItem;
class QWidget;

namespace fw {

/// What a scene item larger than the view draws, kept as a picture of the part the view shows, at the
/// device's scale: drawn again only when the owner's revision, the zoom, the sub-pixel offset or the
/// visible part leaves it, copied otherwise (scrolling by whole pixels keeps it). Everything the
/// picture depends on is in its key: Qt's own device cache keeps only the visible part of such an item
/// too, and after the item's bounds change it places that part wrong.
/// Thread: GUI thread.
class VisiblePartPicture {
public:
    VisiblePartPicture() = default;
    ~VisiblePartPicture() = default;
    VisiblePartPicture(const VisiblePartPicture&) = delete;
    VisiblePartPicture& operator=(const VisiblePartPicture&) = delete;

    /// Paints the item through the picture. `bounds` is the item's bounding rectangle, `revision` names
    /// what `draw` draws (in item coordinates): a new one draws the picture again. `draw` draws on a
    /// picture of `ground` (the colour the item shows under its drawing, over all of `bounds`): a
    /// picture's fill costs far less than a translucent one drawn over it.
    void paint(QPainter& painter, const QRectF& bounds, const QStyleOptionGraphicsItem& option, QWidget* widget,
               std::uint64_t revision, const std::function<void(QPainter&)>& draw,
               const QColor& ground = Qt::transparent);

private:
    /// The picture's pixels; `image_` draws on them.
    std::unique_ptr<uchar[]> memory_;
    std::size_t memorySize_ = 0;
    QImage image_;
    /// The device transform less its whole-pixel offset; `area_` is in its coordinates.
    QTransform transform_;
    QRect area_;
    std::uint64_t revision_ = 0;
    qreal ratio_ = 0;
};

}  // namespace fw
