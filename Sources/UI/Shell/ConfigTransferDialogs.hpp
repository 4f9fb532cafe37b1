// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

class QFileDialog;
class QWidget;

namespace fw {

class DevicesStore;
class ModalAlerts;

/// The file panels of the configuration export and import, opened without waiting: the chosen file
/// reaches the transfer when the user has chosen it, and cancelling does nothing. `devices` and
/// `alerts` must outlive the panel. Each returns the panel, which deletes itself when it closes.
/// Thread: GUI thread.
namespace ConfigTransferDialogs {

/// A save panel for "*.ferrowave", proposing "Ferrowave.ferrowave".
QFileDialog* runExport(QWidget* parent, DevicesStore& devices, ModalAlerts& alerts);
/// An open panel for one "*.ferrowave" or JSON file.
QFileDialog* runImport(QWidget* parent, DevicesStore& devices, ModalAlerts& alerts);

}  // namespace ConfigTransferDialogs
}  // namespace fw
