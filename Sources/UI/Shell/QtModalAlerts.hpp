// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QPointer>
#include <QWidget>

#include "App/DeviceStore/ModalAlerts.hpp"

namespace fw {

/// Shows the logic's alerts as message boxes over `parent`'s window. The one place the user
/// interface answers ModalAlerts. An alert without a choice (at most one button) is shown without
/// waiting for it, so the main queue never runs nested inside the caller; a question waits for the
/// completion interface of the application layer and is answered with its last button (the
/// cancelling one) until then.
/// Thread: main queue.
class QtModalAlerts final : public ModalAlerts {
public:
    explicit QtModalAlerts(QWidget* parent = nullptr);

    std::size_t runModal(const ModalAlert& alert) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace fw
