// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/EffectEditors/HoldButton.hpp"

namespace fw {

// Turns a mouse press into hold_.press() and a mouse release or a hide into hold_.release().
HoldButton::HoldButton(std::function<void(bool)> held, QWidget* parent)
    : QAbstractButton(parent), hold_(std::move(held)) {}

void HoldButton::release() {
    hold_.release();
    update();
}

// The base handler is not called, so the mouse alone never makes the button emit clicked().
void HoldButton::mousePressEvent(QMouseEvent*) {
    hold_.press();
    update();
}

void HoldButton::mouseMoveEvent(QMouseEvent*) {}

void HoldButton::mouseReleaseEvent(QMouseEvent*) { release(); }

void HoldButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    hold_.release();
}

}  // namespace fw
