// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/PowerButton.hpp"

#include <QPainter>
#include <algorithm>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

PowerButton::PowerButton(bool isOn, std::function<void()> onTap, double size, QWidget* parent)
    : CardIconButton({size, size}, true, parent), isOn_(isOn) {
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    setOn(isOn);
}

void PowerButton::setOn(bool isOn) {
    isOn_ = isOn;
    setToolTip(isOn ? uiText("Läuft mit — klick zum Ausschalten") : uiText("Aus — klick zum Einschalten"));
    update();
}

void PowerButton::paintEvent(QPaintEvent*) {
    const double size = size_.width();
    const double h = hoverAmount();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, size, size);
    const double grow = 1 + 0.035 * h;
    painter.translate(disc.center());
    painter.scale(grow, grow);
    painter.translate(-disc.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Color::withOpacity(Qt::black, 0.32 + 0.14 * h));
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Color::withOpacity(Qt::white, 0.12), 1));
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    const double inset = size * 0.1;
    painter.setPen(QPen(isOn_ ? Color::withOpacity(Color::fwRun(), 0.96) : Color::withOpacity(Color::fwAlert(), 0.86),
                        std::max(size * 0.055, 1.8)));
    painter.drawEllipse(disc.adjusted(inset, inset, -inset, -inset));
    const double symbol = size * 0.44;
    Symbols::paint(painter, QRectF(disc.center() - QPointF(symbol / 2, symbol / 2), QSizeF(symbol, symbol)), "power",
                   isOn_ ? Color::fwPaper() : Color::withOpacity(Color::fwAlert(), 0.92));
}

}  // namespace fw
