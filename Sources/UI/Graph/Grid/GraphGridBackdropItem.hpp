// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsItem>
#include <cstdint>

#include "UI/SceneKit/VisiblePartPicture.hpp"

namespace fw {

/// The faint line grid behind the cards, every `spacing` points over its rectangle; takes no pointer.
class GraphGridBackdropItem final : public QGraphicsItem {
public:
    explicit GraphGridBackdropItem(double spacing, QGraphicsItem* parent = nullptr);
    void setRect(const QRectF& rect);
    QRectF boundingRect() const override { return rect_; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void paintLines(QPainter& painter) const;

    double spacing_;
    QRectF rect_;
    std::uint64_t revision_ = 0;
    VisiblePartPicture picture_;
};

}  // namespace fw
