// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Theme/TemplateImage.hpp"

#include <QPainter>
#include <QSvgRenderer>

namespace fw {

QImage templateImage(QSvgRenderer& svg, int pixels, const QColor& color) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!svg.isValid()) return image;
    QSizeF size = svg.defaultSize();
    if (size.isEmpty()) size = QSizeF(pixels, pixels);
    size.scale(pixels, pixels, Qt::KeepAspectRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF((pixels - size.width()) / 2, (pixels - size.height()) / 2), size));
    // Only the shape's coverage is kept, painted in the caller's colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

}  // namespace fw
