// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <optional>

#include "App/DeviceStore/ModalAlerts.hpp"

namespace fw {

class DevicesStore;

/// The export and import commands of the application menu and the settings. The user interface shows
/// the save or open panel (the export type, "Ferrowave.ferrowave" proposed; for opening also JSON, one
/// file) and hands the chosen file in; nothing chosen means the user cancelled. Confirmations and
/// failures are shown through `alerts`. Thread: main queue.
namespace ConfigTransferUI {

/// Writes the whole configuration to `file`; a failure is shown as "Export fehlgeschlagen: …".
void runExport(const DevicesStore& devices, ModalAlerts& alerts, const std::optional<std::filesystem::path>& file);

/// Reads and checks `file`, asks for confirmation and imports it once confirmed; a failure is shown as
/// "Import fehlgeschlagen: …". `devices` and `alerts` must outlive the confirmation.
void runImport(DevicesStore& devices, ModalAlerts& alerts, const std::optional<std::filesystem::path>& file);

}  // namespace ConfigTransferUI
}  // namespace fw
