// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

class QWidget;

namespace fw {

/// The program's one rule for the mouse wheel over a control that holds a value (a slider, a picker, a
/// number field): the wheel turns it only while it has the keyboard focus, which a click or Tab gives it;
/// otherwise the wheel scrolls the page around it and the value stays. Such a control never takes the
/// focus from the wheel itself. Controls that take the wheel by a rule of their own (the inspector's dial,
/// the meter faders, the crosspoints) hold no value in this sense and are left alone.
/// Thread: GUI thread.
namespace WheelFocusRule {

/// Puts the rule in force for the whole application; further calls do nothing.
void install();
/// The control holding a value that the wheel over `widget` would reach: the widget itself or the nearest
/// of its parents within its window; null for none.
QWidget* valueControl(QWidget& widget);

}  // namespace WheelFocusRule
}  // namespace fw
