// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/ConfigTransferUI.hpp"

#include "App/DeviceStore/ConfigTransfer.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Localization.hpp"

namespace fw::ConfigTransferUI {
namespace {

void showFailure(ModalAlerts& alerts, std::string_view prefix, std::string_view description) {
    alerts.show(ModalAlert{.title = localized(prefix) + std::string(description), .style = ModalAlert::Style::warning},
                {});
}

}  // namespace

void runExport(const DevicesStore& devices, ModalAlerts& alerts, const std::optional<std::filesystem::path>& file) {
    if (!file) return;
    try {
        FileIO::writeAtomically(*file, ConfigTransfer::exportData(devices));
    } catch (const std::exception& error) {
        showFailure(alerts, "Export fehlgeschlagen: ", error.what());
    }
}

void runImport(DevicesStore& devices, ModalAlerts& alerts, const std::optional<std::filesystem::path>& file) {
    if (!file) return;
    try {
        auto data = ConfigTransfer::readArchiveFile(*file);
        (void)ConfigTransfer::decode(data);
        confirm(alerts, localized("Konfiguration importieren?"),
                localized("Ersetzt alle virtuellen Geräte, Einstellungen und Presets. Die aktuelle Konfiguration "
                          "wird vorher als Sicherung abgelegt."),
                localized("Importieren"), [&devices, &alerts, data = std::move(data)](bool confirmed) {
                    if (!confirmed) return;
                    try {
                        ConfigTransfer::importData(data, devices);
                    } catch (const std::exception& error) {
                        showFailure(alerts, "Import fehlgeschlagen: ", error.what());
                    }
                });
    } catch (const std::exception& error) {
        showFailure(alerts, "Import fehlgeschlagen: ", error.what());
    }
}

}  // namespace fw::ConfigTransferUI
