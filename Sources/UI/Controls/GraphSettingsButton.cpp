// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Controls/GraphSettingsButton.hpp"

#include <QPainter>

#include "UI/Foundation/QtText.hpp"
#include "UI/Symbols/Symbols.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Draws a gear whose resting angle is rotation_ and whose visible angle comes from turn_ while
// that runs. A click raises the resting angle, starts the turn and then calls the action, which
// must not be empty. Hover growth is set on the widget's painter and the press scale applies
// within it, so the two multiply: fully hovered and pressed gives 1.035 * 0.86, about 0.89.
GraphSettingsButton::GraphSettingsButton(std::function<void()> action, bool isSelected, QWidget* parent)
    : CardIconButton({diameter, diameter}, true, parent), selected_(isSelected), press_(*this) {
    setToolTip(uiText("Einstellungen öffnen"));
    setAccessibleName(uiText("Einstellungen öffnen"));
    turn_.setStartValue(0.0);
    turn_.setEndValue(0.0);
    turn_.setDuration(280);
    turn_.setEasingCurve(QEasingCurve::OutBack);  // the spring's small overshoot
    connect(&turn_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this, action = std::move(action)] {
        // A click during a turn goes on from the visible angle: at 30° on the way to 45°, the next
        // turn runs from 30° to 90°.
        const double from = turn_.state() == QAbstractAnimation::Running ? turn_.currentValue().toDouble() : rotation_;
        rotation_ += 45;
        turn_.stop();
        turn_.setStartValue(from);
        turn_.setEndValue(rotation_);
        turn_.start();
        action();
    });
}

void GraphSettingsButton::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    update();
}

void GraphSettingsButton::paintEvent(QPaintEvent*) {
    const double angle = turn_.state() == QAbstractAnimation::Running ? turn_.currentValue().toDouble() : rotation_;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0, 0, diameter, diameter);
    growWhileHovered(painter);
    press_.paint(painter, disc, [&](QPainter& p) {
        paintDisc(p);
        // Only the gear turns about the disc's centre; the restore brings back the plain
        // coordinates for the outline and ring.
        p.save();
        p.translate(disc.center());
        p.rotate(angle);
        const double symbol = 16.5;
        Symbols::paint(p, QRectF(-symbol / 2, -symbol / 2, symbol, symbol), "gearshape.fill",
                       isHovered() ? Color::fwPaper() : Color::fwMuted());
        p.restore();
        paintOutline(p);
        // Selection wins over hover, so the ring of a selected gear looks the same with or without
        // the pointer.
        const QColor ring = selected_ ? Color::fwBlue()
                            : isHovered() ? Color::withOpacity(Color::fwBlue(), 0.72)
                                          : Color::withOpacity(Qt::white, 0.18);
        p.setPen(QPen(ring, 2.09));
        p.drawEllipse(disc.adjusted(3.8, 3.8, -3.8, -3.8));
    });
}

}  // namespace fw
