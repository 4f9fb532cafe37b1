// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsItem>
#include <cstdint>
#include <string>

#include "UI/SceneKit/VisiblePartPicture.hpp"

namespace fw {

/// The band behind one lane of the patch's own device: the lane's area tinted very lightly, a hairline
/// along each long edge, and its name over "SPUR <n>" — at the leading edge of a row (horizontal flow)
/// or at the top of a column (vertical flow). Pure decoration: takes no pointer. A band as tall as the
/// graph costs a full fill per frame: its visible part is kept as a picture.
/// Thread: GUI thread.
class SpurLaneBackground final : public QGraphicsItem {
public:
    SpurLaneBackground(int pair, std::string name, bool horizontal, bool flowing,
                       QGraphicsItem* parent = nullptr);

    void setRect(const QRectF& rect);
    void setName(std::string name);
    void setHorizontal(bool horizontal);
    /// Kept for the host; the drawing does not depend on it.
    void setFlowing(bool flowing) { flowing_ = flowing; }

    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /// The label block's rectangle for a band of `rect`, and the texts' line heights.
    static QRectF labelBlock(const QRectF& rect, bool horizontal, double nameWidth, double nameHeight,
                             double numberHeight);

private:
    void paintBand(QPainter* painter) const;

    int pair_;
    std::string name_;
    bool horizontal_;
    bool flowing_;
    QRectF rect_;
    std::uint64_t revision_ = 0;
    VisiblePartPicture picture_;
};

}  // namespace fw
