// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Meters/MeterBars.hpp"

#include <QPainter>
#include <cmath>

#include "UI/Meters/MeterBarPainter.hpp"

namespace fw {

// A fractional width is rounded up, so 10.2 gives a widget 11 wide, and paintEvent lays the bar
// out over that whole widget rather than over `width`.
VerticalMeterBar::VerticalMeterBar(MeterBarLayout::Input input, double width, QWidget* parent)
    : QWidget(parent), input_(std::move(input)) {
    setFixedWidth(static_cast<int>(std::ceil(width)));
}

void VerticalMeterBar::setInput(MeterBarLayout::Input input) {
    input_ = std::move(input);
    // Only asks for a repaint: the segments are worked out in paintEvent, so of several inputs set
    // before it runs, the last one shows.
    update();
}

void VerticalMeterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    MeterBarPainter::paint(painter, MeterBarLayout::vertical(input_, size()), input_.label);
}

HorizontalMeterBar::HorizontalMeterBar(MeterBarLayout::Input input, QWidget* parent)
    : QWidget(parent), input_(std::move(input)) {}

void HorizontalMeterBar::setInput(MeterBarLayout::Input input) {
    input_ = std::move(input);
    update();
}

void HorizontalMeterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Laid out at each paint from the present size, so a resize needs no handling here.
    MeterBarPainter::paint(painter, MeterBarLayout::horizontal(input_, size()), input_.label);
}

}  // namespace fw
