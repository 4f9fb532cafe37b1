// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Sidebar/SidebarMuteButton.hpp"

#include <QPainter>
#include <algorithm>

#include "UI/Foundation/QtText.hpp"
#include "UI/Sidebar/SidebarOutputRules.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Draws a round mute button that does not switch itself: a click calls onToggle, and the owner
// reports the new state through setState, which schedules the repaint. Painting and tooltip both
// take their look from SidebarOutput::muteLook. onToggle is called without a test and must not be
// empty. The closing setState finds no change and serves to set the first tooltip.
SidebarMuteButton::SidebarMuteButton(bool muted, bool running, std::function<void()> onToggle, double size,
                                     QWidget* parent)
    : QAbstractButton(parent), muted_(muted), running_(running), size_(size) {
    setFixedSize(static_cast<int>(size), static_cast<int>(size));
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)] { onToggle(); });
    setState(muted, running);
}

void SidebarMuteButton::setState(bool muted, bool running) {
    // Compared before the members are overwritten, or no change would ever be seen.
    const bool changed = muted != muted_ || running != running_;
    muted_ = muted;
    running_ = running;
    setToolTip(qs(SidebarOutput::muteLook(running_, muted_).tooltip));
    if (changed) update();
}

// Limits clicks to the disc. At size 32 the squared distance may reach 256, so a corner at (16,
// 16), with 512, misses.
bool SidebarMuteButton::hitButton(const QPoint& position) const {
    const QPointF d = QPointF(position) - QRectF(rect()).center();
    return d.x() * d.x() + d.y() * d.y() <= size_ * size_ / 4;
}

void SidebarMuteButton::paintEvent(QPaintEvent*) {
    const auto look = SidebarOutput::muteLook(running_, muted_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0.5, 0.5, size_ - 1, size_ - 1);
    painter.setPen(QPen(Color::withOpacity(Qt::white, 0.12), 1));
    painter.setBrush(Color::withOpacity(Qt::black, 0.32));
    painter.drawEllipse(disc);
    const double inset = 0.1 * size_;
    // The floor keeps small rings visible: at size 32 the share is 1.76, so 1.8 is used.
    const double ringWidth = std::max(0.055 * size_, 1.8);
    painter.setPen(QPen(Color::withOpacity(look.ring, 0.92), ringWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(0, 0, size_, size_).adjusted(inset, inset, -inset, -inset));
    const double glyph = 0.4 * size_;
    Symbols::paint(painter, QRectF((size_ - glyph) / 2, (size_ - glyph) / 2, glyph, glyph), look.symbol, look.glyph);
}

}  // namespace fw
