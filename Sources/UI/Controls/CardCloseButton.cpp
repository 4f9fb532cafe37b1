// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/CardCloseButton.hpp"

#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

// Paints a round close button whose colours follow the hover amount and whose size and opacity
// follow an entrance animation. Each show event starts the animation, and its ticks request
// repaints. The paint handler reads both amounts and blends colours here per channel, alpha
// included, from a at 0 to b at 1.
QColor mix(const QColor& a, const QColor& b, double t) {
    const auto lerp = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()), lerp(a.blueF(), b.blueF()),
                            lerp(a.alphaF(), b.alphaF()));
}

}  // namespace

CardCloseButton::CardCloseButton(const std::string& help, std::function<void()> action, QWidget* parent)
    : CardIconButton({26, 26}, true, parent) {
    setToolTip(qs(help));
    setAccessibleName(qs(help));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    appear_.setStartValue(0.0);
    appear_.setEndValue(1.0);
    appear_.setDuration(130);
    appear_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&appear_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CardCloseButton::showEvent(QShowEvent* event) {
    CardIconButton::showEvent(event);
    appear_.start();
}

void CardCloseButton::paintEvent(QPaintEvent*) {
    // Outside a running animation the button counts as fully shown, whatever value the animation
    // holds.
    const double shown = appear_.state() == QAbstractAnimation::Running ? appear_.currentValue().toDouble() : 1.0;
    const double h = hoverAmount();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(shown);
    const QRectF disc(0, 0, 26, 26);
    // Moving the origin to the centre and back makes the disc scale about its middle; halfway
    // through, the factor is 0.91.
    painter.translate(disc.center());
    painter.scale(0.82 + 0.18 * shown, 0.82 + 0.18 * shown);
    painter.translate(-disc.center());
    painter.setPen(Qt::NoPen);
    painter.setBrush(mix(Color::withOpacity(Qt::white, 0.14), Color::fwAlert(), h));
    painter.drawEllipse(disc);
    Symbols::paint(painter, QRectF(7, 7, 12, 12), "xmark", mix(Color::withOpacity(Color::fwPaper(), 0.9), Qt::white, h));
    // The brush still holds the disc's fill, which would cover the symbol when the outline is
    // drawn.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Color::withOpacity(Qt::white, 0.25 * (1 - h)), 1));
    // Inset by half the pen's width, so the 1-point outline stays inside the 26-point widget.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace fw
