// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/SidePanel/InspectorSlider.hpp"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "UI/Theme/Palette.hpp"

namespace fw {
namespace {

constexpr int steps = 1000;

}  // namespace

InspectorSlider::InspectorSlider(double lower, double upper, bool small, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), lower_(lower), upper_(upper) {
    setRange(0, steps);
    setSingleStep(steps / 100);
    setPageStep(steps / 10);
    setCursor(Qt::PointingHandCursor);
    // A click or Tab gives it the keyboard, and with it the wheel; scrolling past it does not.
    setFocusPolicy(Qt::StrongFocus);
    const QString accent = Color::fwAccent().name();
    const int groove = small ? 3 : 4;
    const int handle = small ? 12 : 14;
    setStyleSheet(QStringLiteral("QSlider::groove:horizontal { height: %1px; background: rgba(255,255,255,0.16); "
                                 "border-radius: %2px; }"
                                 "QSlider::sub-page:horizontal { background: %3; border-radius: %2px; }"
                                 "QSlider::handle:horizontal { width: %4px; height: %4px; margin: -%5px 0; "
                                 "background: #F2F2F0; border-radius: %6px; }")
                      .arg(groove)
                      .arg(groove / 2)
                      .arg(accent)
                      .arg(handle)
                      .arg((handle - groove) / 2)
                      .arg(handle / 2));
    connect(this, &QSlider::valueChanged, this, [this](int) {
        if (showing_) return;
        const auto& report = held_ ? onMove : onCommit;
        if (report) report(shownValue());
    });
}

void InspectorSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) held_ = true;
    QSlider::mousePressEvent(event);
}

void InspectorSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !held_) return;
    held_ = false;
    // Once per press, also when it ends where it began: the store then plays what it holds again.
    if (onCommit) onCommit(shownValue());
}

void InspectorSlider::hideEvent(QHideEvent* event) {
    QSlider::hideEvent(event);
    // Hidden while held (its panel closed), it gets no release: the gesture is dropped.
    if (!held_) return;
    held_ = false;
    if (onCancel) onCancel();
}

int InspectorSlider::position(double value) const {
    const double fraction = (value - lower_) / std::max(upper_ - lower_, 1e-9);
    return static_cast<int>(std::lround(std::clamp(std::isfinite(fraction) ? fraction : 0.0, 0.0, 1.0) * steps));
}

void InspectorSlider::setShown(double value) {
    if (held_) return;
    showing_ = true;
    setValue(position(value));
    showing_ = false;
}

double InspectorSlider::shownValue() const { return lower_ + (upper_ - lower_) * value() / steps; }

void InspectorSlider::moveTo(double value) { setValue(position(value)); }

}  // namespace fw
