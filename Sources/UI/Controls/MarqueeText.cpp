// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/MarqueeText.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/StoredName.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Windows/WindowVisibility.hpp"

namespace fw {

namespace {

// Shows a title that scrolls only while it is hovered and too wide. take() shortens and measures
// the text once, and offset() turns the hover time into a shift without touching any state.
// followScrolling() asks offset() whether scrolling applies and creates or drops the repaint
// timer; hover, resize, new text and window visibility lead to it. The timer only requests
// repaints: paintEvent() works out the position from startDate_, so a late frame does not slow the
// text.
std::string shown(std::string_view text) {
    const std::string_view kept = StoredName::prefix(text, StoredName::maxCharacters);
    return kept.size() == text.size() ? std::string(text) : std::string(kept) + "…";
}

}  // namespace

MarqueeText::MarqueeText(std::string text, QFont font, QColor color, double speed, QWidget* parent)
    : QWidget(parent), font_(std::move(font)), color_(std::move(color)), speed_(speed), startDate_(Clock::now()) {
    take(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&WindowVisibility::shared(), &WindowVisibility::hasVisibleWindowChanged, this, [this] { followScrolling(); });
}

MarqueeText::~MarqueeText() = default;

void MarqueeText::setColor(QColor color) {
    if (color == color_) return;
    color_ = std::move(color);
    update();
}

void MarqueeText::take(std::string_view text) {
    text_ = shown(text);
    width_ = QFontMetricsF(font_).horizontalAdvance(qs(text_));
}

void MarqueeText::setText(std::string text) {
    // Rows set their name on every refresh; measuring it again each time is what a fader step would cost.
    if (shown(text) == text_) return;
    take(text);
    updateGeometry();
    followScrolling();
    update();
}

std::optional<double> MarqueeText::offset(double textWidth, double containerWidth, bool hovering, double elapsed,
                                          double speed) {
    if (!(textWidth > containerWidth + 1 && textWidth > 0 && hovering && speed > 0)) return std::nullopt;
    // One cycle is text, gap, dot and gap. A text 177 wide gives 177 + 20 + 3 = 200; at speed 20
    // the period is 200 / 20 + 1.2 = 11.2 s. After 6.2 s the shift is 20 * 5 = 100, and after 12.2
    // s the second round is still resting at 0.
    const double cycle = textWidth + 2 * gap + dotSize;
    const double period = cycle / speed + rest;
    const double p = std::fmod(std::max(0.0, elapsed), period);
    return p <= rest ? 0.0 : std::min(cycle, speed * (p - rest));
}

QSize MarqueeText::sizeHint() const {
    const QFontMetricsF metrics(font_);
    return {static_cast<int>(std::ceil(textWidth())), static_cast<int>(std::ceil(metrics.height()))};
}

void MarqueeText::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hovering_ = true;
    startDate_ = Clock::now();  // each new hover rests first
    followScrolling();
}

void MarqueeText::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    hovering_ = false;
    followScrolling();
    // The timer is gone by now, so this repaint is what puts the text back at its start.
    update();
}

void MarqueeText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    followScrolling();
}

void MarqueeText::followScrolling() {
    // Elapsed time 0 is enough here, since only whether there is an offset matters, not its value.
    const bool scrolls = offset(textWidth(), width(), hovering_, 0, speed_).has_value() &&
                         WindowVisibility::shared().hasVisibleWindow();
    // A timer that already matches is left running, so repeated calls do not restart its interval.
    if (scrolls == static_cast<bool>(timeline_)) return;
    if (scrolls)
        timeline_ = std::make_unique<RepeatingTimer>(DispatchQueue::main(), fromSeconds(0.05), [this] { update(); });
    else
        timeline_.reset();
}

void MarqueeText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect());
    painter.setFont(font_);
    painter.setPen(color_);
    const double width = textWidth();
    const auto shift = offset(width, this->width(), hovering_, toSeconds(Clock::now() - startDate_), speed_);
    // The rectangle is at least as wide as the text, so the cut falls at the widget's edge.
    const QRectF line(0, 0, std::max(width, static_cast<double>(this->width())), height());
    if (!shift) {
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, qs(text_));
        return;
    }
    // Text, dot, text, dot: when the second text stands where the first began, the cycle starts again.
    double x = -*shift;
    for (int copy = 0; copy < 2; ++copy) {
        painter.drawText(QRectF(x, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter, qs(text_));
        // Both steps of x in this loop add up to the cycle in offset(); if they differed, the text
        // would jump at each restart.
        x += width + gap;
        painter.setPen(Qt::NoPen);
        QColor dot = color_;
        dot.setAlphaF(dot.alphaF() * 0.45f);
        painter.setBrush(dot);
        painter.drawEllipse(QRectF(x, (height() - dotSize) / 2, dotSize, dotSize));
        // The dot was drawn without a pen, so the second copy's text needs the colour set again.
        painter.setPen(color_);
        x += dotSize + gap;
    }
}

}  // namespace fw
