// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QPointer>

#include "UI/SceneKit/Cards/CardDimming.hpp"

namespace fw {

/// Draws a widget of a card with the card's dimming: its colours desaturated and its opacity lowered.
/// While the dimming is none it draws the widget as it is, at no cost.
/// Thread: GUI thread.
class DimEffect final : public QGraphicsEffect {
public:
    explicit DimEffect(QObject* parent = nullptr);
    void setDimming(CardDimming dimming);
    const CardDimming& dimming() const noexcept { return dimming_; }

protected:
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CardDimming dimming_;
    /// An item's recoloured picture and the source picture it was made from: Qt keeps the source's
    /// until the item changes, and recolouring it again every frame cost a pass over all its pixels.
    QImage dimmed_;
    qint64 dimmedFrom_ = 0;
    /// A widget's recoloured picture at the scale it was drawn at. Kept until its window asks for a repaint
    /// (something in the card changed): a card moving into place draws its widgets again every frame.
    QImage widgetPicture_;
    double widgetPictureScale_ = 0;
    bool widgetPictureStale_ = true;
    QPointer<QWidget> watchedWindow_;
};

}  // namespace fw
