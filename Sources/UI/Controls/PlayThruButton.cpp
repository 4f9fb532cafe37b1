// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/PlayThruButton.hpp"

#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Draws a square toggle whose on/off state lives outside it: a click reads the bound getter,
// writes the opposite through the setter and refreshes, and each paint reads the getter again, so
// the button keeps no copy that could go stale. Both binding functions must be set, and get() is
// already called during construction by refresh().
PlayThruButton::PlayThruButton(Binding isOn, double size, QWidget* parent)
    : CardIconButton({size, size}, false, parent), isOn_(std::move(isOn)) {
    connect(this, &QAbstractButton::clicked, this, [this] {
        isOn_.set(!isOn_.get());
        refresh();
    });
    refresh();
}

void PlayThruButton::refresh() {
    setToolTip(isOn_.get() ? uiText("Direkt-Monitoring an — du hörst dich latenzfrei im Gerät")
                           : uiText("Direkt-Monitoring: dich selbst latenzfrei im Gerät hören"));
    update();
}

void PlayThruButton::paintEvent(QPaintEvent*) {
    const bool on = isOn_.get();
    const double size = size_.width();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? Color::fwAccent() : Color::withOpacity(Color::fwAccent(), 0.16));
    painter.drawRoundedRect(QRectF(0, 0, size, size), 5, 5);
    // At the default size of 30 the symbol is 12.6 wide and starts 8.7 from each edge.
    const double symbol = size * 0.42;
    Symbols::paint(painter, QRectF((size - symbol) / 2, (size - symbol) / 2, symbol, symbol), "ear",
                   on ? Color::fwInk() : Color::withOpacity(Color::fwAccent(), 0.85));
}

}  // namespace fw
