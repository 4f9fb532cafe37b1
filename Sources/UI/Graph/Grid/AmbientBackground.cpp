// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/AmbientBackground.hpp"

#include <QPainter>

#include "UI/Theme/Palette.hpp"

namespace fw {

AmbientBackground::AmbientBackground(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt no longer clears the widget before a paint, so paint() has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AmbientBackground::paint(QPainter& painter, const QRectF& rect) {
    // The ink goes first, since the black over it leaves 66 % of each channel: 100 becomes about
    // 66.
    painter.fillRect(rect, Color::fwInk());
    painter.fillRect(rect, Color::withOpacity(Qt::black, 0.34));
}

void AmbientBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, rect());
}

}  // namespace fw
