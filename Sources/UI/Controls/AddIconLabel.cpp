// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/AddIconLabel.hpp"

#include <QPainter>
#include <cmath>

#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Paints a fixed-size plus symbol in the accent colour and lets mouse events through to what lies
// beneath.
AddIconLabel::AddIconLabel(double size, QWidget* parent) : QWidget(parent), size_(size) {
    // Rounded up so a fractional size is not clipped: 16.5 gives a 17-pixel widget.
    const int side = static_cast<int>(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AddIconLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Symbols::paint(painter, QRectF(0, 0, size_, size_), "plus.circle.fill", Color::fwAccent());
}

}  // namespace fw
