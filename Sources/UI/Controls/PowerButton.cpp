// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/PowerButton.hpp"

#include <QPainter>
#include <algorithm>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Paints a round switch that shows the state it was given and reports clicks through onTap, which
// must be set. A click leaves isOn_ alone; the picture changes only when setOn() brings a
// different value. isOn_ is initialised first, so the constructor's setOn() call merely fills in
// the tooltip.
PowerButton::PowerButton(bool isOn, std::function<void()> onTap, double size, QWidget* parent)
    : CardIconButton({size, size}, true, parent), isOn_(isOn) {
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    setOn(isOn);
}

void PowerButton::setOn(bool isOn) {
    const bool changed = isOn != isOn_;
    isOn_ = isOn;
    setToolTip(isOn ? uiText("Läuft mit — klick zum Ausschalten") : uiText("Aus — klick zum Einschalten"));
    if (changed) update();
}

void PowerButton::paintEvent(QPaintEvent*) {
    const double size = size_.width();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, size, size);
    // Comes before the drawing calls because a change to the painter affects only what is drawn
    // after it.
    growWhileHovered(painter);
    paintDisc(painter);
    paintOutline(painter);
    const double inset = size * 0.1;
    // At size 38 the ring is 2.09 thick; below about 32.7 the minimum of 1.8 takes over.
    painter.setPen(QPen(isOn_ ? Color::withOpacity(Color::fwRun(), 0.96) : Color::withOpacity(Color::fwAlert(), 0.86),
                        std::max(size * 0.055, 1.8)));
    painter.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
    const double symbol = size * 0.44;
    Symbols::paint(painter, QRectF(disc.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol)), "power",
                   isOn_ ? Color::fwPaper() : Color::withOpacity(Color::fwAlert(), 0.92));
}

}  // namespace fw
