// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/ToggleSwitch.hpp"

#include <QPainter>

#include "UI/Theme/Palette.hpp"

namespace fw {

// Paints a checkable button as a pill with a round knob. The base class keeps the checked state
// and reacts to clicks and keys; this code fixes the size and paints from the current state.
ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const { return {36, 20}; }

bool ToggleSwitch::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of one pixel leaves room for the focus outline, which is 1.5 wide and centred on
    // the track's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? Color::fwAccent() : Color::fwLine();
    if (!isEnabled()) fill = Color::withOpacity(fill, 0.4);
    painter.setPen(hasFocus() ? QPen(Color::withOpacity(Color::fwAccent(), 0.8), 1.5) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const double knob = track.height() - 4;
    // At 36 × 20 the track spans 1 to 35 and the knob is 14 wide, so it starts at 3 when off and
    // at 19 when on.
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? Color::fwPaper() : Color::fwMuted());
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

}  // namespace fw
