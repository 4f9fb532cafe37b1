// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/QtModalAlerts.hpp"

#include <QMessageBox>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {

QtModalAlerts::QtModalAlerts(QWidget* parent) : parent_(parent) {}

std::size_t QtModalAlerts::runModal(const ModalAlert& alert) {
    if (alert.buttons.size() > 1) {
        FWLog::warn(FWLog::Category::app, "Frage ohne Antwortweg abgebrochen: " + alert.title);
        return alert.buttons.size() - 1;
    }
    auto* box = new QMessageBox(alert.style == ModalAlert::Style::warning ? QMessageBox::Warning : QMessageBox::Information,
                                qs(alert.title), qs(alert.message), QMessageBox::NoButton, parent_);
    box->setText(qs(alert.title));
    if (!alert.message.empty()) box->setInformativeText(qs(alert.message));
    box->addButton(alert.buttons.empty() ? QStringLiteral("OK") : qs(alert.buttons.front()), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return 0;
}

}  // namespace fw
