// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Cards/DimEffect.hpp"

#include <QPainter>

namespace fw {

DimEffect::DimEffect(QObject* parent) : QGraphicsEffect(parent) {
    // Qt draws the item directly while its effect is disabled, so an undimmed card skips the
    // detour through a pixmap. setDimming() enables the effect only for a dimming that changes
    // something.
    setEnabled(false);
}

void DimEffect::setDimming(CardDimming dimming) {
    if (dimming == dimming_) return;
    dimming_ = dimming;
    setEnabled(!dimming_.isIdentity());
    update();
}

void DimEffect::draw(QPainter* painter) {
    if (dimming_.isIdentity()) return drawSource(painter);
    // Device coordinates keep the picture sharp under the graph's zoom.
    QPoint offset;
    QPixmap pixmap =
        sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (pixmap.isNull()) return;
    QImage image = pixmap.toImage();
    dimming_.apply(image);
    const QTransform saved = painter->worldTransform();
    // The offset is already in device coordinates; under the painter's own transform the zoom
    // would apply twice.
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, image);
    painter->setWorldTransform(saved);
}

}  // namespace fw
