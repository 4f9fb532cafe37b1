// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/FirstRun/SheetCard.hpp"

#include <QGraphicsDropShadowEffect>
#include <QPainter>

#include "UI/Theme/Palette.hpp"

namespace fw {

// Draws the card in two parts: the constructor attaches one shadow effect for the widget's
// lifetime, and Qt derives the shadow from what paintEvent paints, so it follows the rounded
// corners.
SheetCard::SheetCard(QWidget* parent) : QWidget(parent) {
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 102));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 5);
    setGraphicsEffect(shadow);
}

void SheetCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Color::withOpacity(Color::fwAccent(), 0.35), 1));
    painter.setBrush(Color::fwCell());
    // The pen is centred on its path, so half a pixel of inset keeps the whole outline inside the
    // widget: at width 100 the path runs from 0.5 to 99.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 13, 13);
}

}  // namespace fw
