// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Sidebar/AppGearMenu.hpp"

#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Draws a round gear button whose look follows one eased hover amount. Pointer enter and leave go
// through setHovering, which runs the animation; each new value asks for a repaint, and paintEvent
// derives opacities, colours and the gear's angle from it, so they change in step. The colours are
// blended per channel, alpha included: t = 0 gives a, t = 1 gives b.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

}  // namespace

AppGearMenu::AppGearMenu(std::function<void()> openSettings, QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setToolTip(uiText("Einstellungen"));
    hover_.setDuration(150);
    hover_.setEasingCurve(QEasingCurve::OutCubic);
    // Equal ends hold the amount at 0 until setHovering sets a real range.
    hover_.setStartValue(0.0);
    hover_.setEndValue(0.0);
    hover_.setCurrentTime(0);
    connect(&hover_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [openSettings = std::move(openSettings)] {
        // Calling an empty std::function would throw, so without a callback a click does nothing.
        if (openSettings) openSettings();
    });
}

void AppGearMenu::setHovering(bool hovering) {
    if (hovering_ == hovering) return;
    hovering_ = hovering;
    hover_.stop();
    // Starting from the current amount avoids a jump on reversal: leaving at 0.4 runs from 0.4 to
    // 0, still over the full 150 ms.
    hover_.setStartValue(hoverAmount());
    hover_.setEndValue(hovering ? 1.0 : 0.0);
    hover_.start();
}

void AppGearMenu::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovering(true);
}

void AppGearMenu::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovering(false);
}

bool AppGearMenu::hitButton(const QPoint& position) const {
    // Only the inscribed circle takes clicks: (2, 2) gives 256 + 256 = 512, above 324, so it
    // misses.
    const QPointF d = QPointF(position) - QPointF(18, 18);
    return d.x() * d.x() + d.y() * d.y() <= 18 * 18;
}

void AppGearMenu::paintEvent(QPaintEvent*) {
    const double t = hoverAmount();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-unit inset keeps the 1-wide outline, centred on its path, inside the widget.
    const QRectF disc(0.5, 0.5, 35, 35);
    painter.setPen(QPen(Color::withOpacity(Qt::white, 0.12 + 0.10 * t), 1));
    painter.setBrush(Color::withOpacity(Qt::black, 0.32 + 0.18 * t));
    painter.drawEllipse(disc);
    painter.setPen(QPen(mix(Color::withOpacity(Color::fwMuted(), 0.72), Color::withOpacity(Color::fwAccent(), 0.85), t), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(0, 0, 36, 36).adjusted(3.6, 3.6, -3.6, -3.6));
    // With the origin at the centre, the rotation turns the gear about its own middle.
    painter.translate(18, 18);
    painter.rotate(30 * t);
    Symbols::paint(painter, QRectF(-7, -7, 14, 14), "gearshape.fill", mix(Color::fwMuted(), Color::fwPaper(), t));
}

}  // namespace fw
