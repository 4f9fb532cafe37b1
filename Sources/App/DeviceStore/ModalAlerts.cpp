// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/ModalAlerts.hpp"

#include "Foundation/Localization.hpp"

namespace fw {

bool confirm(ModalAlerts& alerts, std::string title, std::string message, std::string action) {
    ModalAlert alert{std::move(title), std::move(message), {std::move(action), localized("Abbrechen")}};
    return alerts.runModal(alert) == 0;
}

}  // namespace fw
