// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QMessageBox>
#include <cstddef>
#include <functional>

#include "App/DeviceStore/ModalAlerts.hpp"

namespace fw {

/// Room a title bar takes beside its title: the window's icon and its three buttons, with their gaps.
inline constexpr int titleBarControls = 160;

/// The width a window needs for `title` to show whole in its title bar (in a bold title-bar font).
int titleBarWidth(const QString& title);

/// Shows `alert` as a message box over `parent`'s window and returns at once; `answer` (which may be
/// empty) learns the chosen button's index once the user has chosen. The first button is the default;
/// Escape or closing the box chooses the last one. Returns the box, which deletes itself when it closes.
/// Thread: GUI thread.
QMessageBox* showAlert(QWidget* parent, const ModalAlert& alert, std::function<void(std::size_t button)> answer = {});

}  // namespace fw
