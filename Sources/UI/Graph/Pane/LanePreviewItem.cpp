// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Pane/LanePreviewItem.hpp"

#include <QPainter>

#include "UI/Theme/Palette.hpp"

namespace fw {

// Strokes a faint, unfilled dashed outline in the accent colour; the half-unit inset keeps the
// one-unit pen inside rect_, the area that boundingRect reports.
void LanePreviewItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QPen pen(Color::withOpacity(Color::fwAccent(), 0.18), 1);
    pen.setDashPattern({6, 6});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(rect_.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace fw
