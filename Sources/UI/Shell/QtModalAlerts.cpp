// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/QtModalAlerts.hpp"

#include "UI/Controls/AlertBox.hpp"

namespace fw {

QtModalAlerts::QtModalAlerts(QWidget* parent) : parent_(parent) {}

void QtModalAlerts::show(const ModalAlert& alert, Answer answer) {
    // Window-modal and returning at once: what follows the answer runs in `answer`, never nested here.
    showAlert(parent_, alert, std::move(answer));
}

}  // namespace fw
