// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/ConfigTransferDialogs.hpp"

#include <QFileDialog>

#include "App/DeviceStore/ConfigTransferUI.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw::ConfigTransferDialogs {
namespace {

QFileDialog* panel(QWidget* parent, const char* title) {
    auto* dialog = new QFileDialog(parent, uiText(title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setDefaultSuffix(QStringLiteral("ferrowave"));
    return dialog;
}

}  // namespace

QFileDialog* runExport(QWidget* parent, DevicesStore& devices, ModalAlerts& alerts) {
    QFileDialog* dialog = panel(parent, "Konfiguration exportieren …");
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("Ferrowave (*.ferrowave)"));
    dialog->selectFile(QStringLiteral("Ferrowave.ferrowave"));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&devices, &alerts](const QString& path) {
        ConfigTransferUI::runExport(devices, alerts, std::filesystem::path(utf8(path)));
    });
    dialog->open();
    return dialog;
}

QFileDialog* runImport(QWidget* parent, DevicesStore& devices, ModalAlerts& alerts) {
    QFileDialog* dialog = panel(parent, "Konfiguration importieren …");
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("Ferrowave (*.ferrowave *.json)")});
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [&devices, &alerts](const QString& path) {
        ConfigTransferUI::runImport(devices, alerts, std::filesystem::path(utf8(path)));
    });
    dialog->open();
    return dialog;
}

}  // namespace fw::ConfigTransferDialogs
