// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/ModalAlerts.hpp"

#include "Foundation/Localization.hpp"

namespace fw {

// Builds a two-button alert with the action first, making it the default, and turns the chosen
// index into a yes or no: 0 gives true, 1 gives false.
void confirm(ModalAlerts& alerts, std::string title, std::string message, std::string action,
             std::function<void(bool confirmed)> then) {
    ModalAlert alert{std::move(title), std::move(message), {std::move(action), localized("Abbrechen")}};
    alerts.show(alert, [then = std::move(then)](std::size_t button) { then(button == 0); });
}

}  // namespace fw
