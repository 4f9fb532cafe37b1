// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>

#include "App/DeviceStore/ModalAlerts.hpp"

namespace fw {

/// Shows the logic's alerts as window-modal message boxes over `parent`'s window and answers through
/// the alert's completion once the user has chosen, so the main queue never runs nested inside the
/// caller. The first button is the default one; Escape or closing the box chooses the last. The one
/// place the user interface answers ModalAlerts.
/// Thread: main queue.
class QtModalAlerts final : public ModalAlerts {
public:
    explicit QtModalAlerts(QWidget* parent = nullptr);

    void show(const ModalAlert& alert, Answer answer) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace fw
