// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/ConfigTransferDialogs.hpp"

#include <QFileDialog>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include "App/DeviceStore/ConfigTransferUI.hpp"
#include "UI/Controls/FileDialogs.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw::ConfigTransferDialogs {
namespace {

// The import runs off the main queue; a small window without modality says which step runs, and offers
// to cancel until the user has confirmed.
void showProgress(QWidget* parent, DevicesStore& devices, ModalAlerts& alerts, const std::filesystem::path& file) {
    auto* window = new QProgressDialog(parent);
    window->setWindowTitle(uiText("Konfiguration importieren …"));
    window->setWindowModality(Qt::NonModal);
    // An empty range turns the bar into a busy indicator, since only the step's name is shown and
    // no amount.
    window->setRange(0, 0);
    window->setMinimumDuration(0);
    // With closing and resetting switched off, the dialog stays until the import reports that it
    // is over.
    window->setAutoClose(false);
    window->setAutoReset(false);
    window->setCancelButtonText(uiText("Abbrechen"));
    // A report can arrive after the window has gone, for instance together with its parent, so the
    // callback holds a guarded pointer and tests it first.
    const QPointer<QProgressDialog> alive(window);
    const auto run = ConfigTransferUI::runImport(devices, alerts, file, [alive](const ConfigTransferUI::ImportProgress& progress) {
        if (!alive) return;
        // The last report ends the window. Deletion is left to the event loop, so the dialog is
        // not destroyed in the middle of a call.
        if (progress.over) return alive->deleteLater();
        alive->setLabelText(qs(progress.step));
        // QProgressDialog offers no access to its cancel button, so it is looked up among the
        // children. Hiding it withdraws the offer to cancel while the step stays readable.
        if (QPushButton* cancel = alive->findChild<QPushButton*>()) cancel->setVisible(progress.cancellable);
        // A report with an empty step hides the window; the next one with a text shows it again.
        alive->setVisible(!progress.step.empty());
    });
    QObject::connect(window, &QProgressDialog::canceled, window, [run, alive] {
        // Cancelling asks the import to stop and hides the window at once; deleting it is still
        // left to the closing report.
        if (run) run->cancel();
        if (alive) alive->hide();
    });
}

QFileDialog* panel(QWidget* parent, const char* title, const QString& fileName = {}) {
    auto* dialog = FileDialogs::make(parent, uiText(title), fileName);
    // The dialog appends this to a typed name without a suffix: "Mix" becomes "Mix.ferrowave".
    dialog->setDefaultSuffix(QStringLiteral("ferrowave"));
    return dialog;
}

}  // namespace

QFileDialog* runExport(QWidget* parent, DevicesStore& devices, ModalAlerts& alerts) {
    QFileDialog* dialog = panel(parent, "Konfiguration exportieren …", QStringLiteral("Ferrowave.ferrowave"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setNameFilter(QStringLiteral("Ferrowave (*.ferrowave)"));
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
    // The parent is held as a guarded pointer, so if it has been deleted by then the progress
    // window gets a null parent instead of a dangling one.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [parent = QPointer<QWidget>(parent), &devices, &alerts](const QString& path) {
                         showProgress(parent, devices, alerts, std::filesystem::path(utf8(path)));
                     });
    dialog->open();
    return dialog;
}

}  // namespace fw::ConfigTransferDialogs
