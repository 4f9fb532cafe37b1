// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/UninstallFlow.hpp"

#include <filesystem>
#include <system_error>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::UninstallFlow {
namespace {

ModalAlert removalFailure(const PrivilegedResult& result) {
    ModalAlert alert{localized("Deinstallation abgebrochen"), {}, {}, ModalAlert::Style::warning};
    if (result.outcome == PrivilegedResult::Outcome::cancelled)
        alert.message =
            localized("Die Passwortabfrage wurde abgebrochen — Treiber, Einstellungen und App bleiben erhalten.");
    else if (result.status < 0)
        alert.message = localized(
            "Administratorrechte ließen sich nicht anfordern — Treiber, Einstellungen und App bleiben erhalten.");
    else
        alert.message = localizedFormat(
            "Der Treiber ließ sich nicht entfernen (Status %d) — Einstellungen und App bleiben erhalten.", result.status);
    return alert;
}

ModalAlert trashOutcome(const std::optional<std::string>& error) {
    if (!error)
        return {localized("Ferrowave wurde deinstalliert"), localized("Die App liegt im Papierkorb und beendet sich jetzt.")};
    return {localized("Fast fertig"),
            localizedFormat("Treiber und Daten sind entfernt — nur die App selbst konnte nicht in den Papierkorb gelegt "
                            "werden (%s). Bitte von Hand in den Papierkorb ziehen.",
                            *error),
            {},
            ModalAlert::Style::warning};
}

// Everything after the driver's removal: nothing is saved any more, the data goes, the program ends.
void removeTheRest(const std::shared_ptr<DriverInstall::Devices>& devices, ModalAlerts& alerts, Desktop& desktop) {
    // Saving now would bring back the files about to be deleted, at the latest when the program ends.
    devices->disableSaving();
    desktop.unregisterLoginItem();
    std::error_code ec;
    std::filesystem::remove_all(Paths::applicationSupport(), ec);
    UserDefaults::standard().removeAll();

    desktop.moveApplicationToTrash([&alerts, &desktop](std::optional<std::string> error) {
        DispatchQueue::main().async([&alerts, &desktop, error = std::move(error)] {
            alerts.show(trashOutcome(error), [&desktop](std::size_t) { desktop.terminate(); });
        });
    });
}

}  // namespace

void run(DriverInstall& install, const std::shared_ptr<DriverInstall::Devices>& devices, ModalAlerts& alerts,
         Desktop& desktop) {
    const ModalAlert question{
        localized("Ferrowave deinstallieren?"),
        localized("Entfernt den Audiotreiber (Admin-Passwort nötig), das Anmeldeobjekt und alle Einstellungen samt "
                  "virtueller Geräte — danach wird die App in den Papierkorb gelegt und beendet."),
        {localized("Deinstallieren"), localized("Abbrechen")},
        ModalAlert::Style::warning};
    alerts.show(question, [&install, devices, &alerts, &desktop](std::size_t button) {
        if (button != 0) return;
        for (const auto& patch : devices->patches())
            if (patch.isRunning) devices->stop(patch.id);

        std::error_code ec;
        if (!std::filesystem::exists(install.installedDriverPath(), ec)) {
            removeTheRest(devices, alerts, desktop);
            return;
        }
        // Without the driver gone, deleting the program would leave it behind with nothing to remove it.
        install.remove([devices, &alerts, &desktop](PrivilegedResult removal) {
            if (!removal.succeeded()) {
                const ModalAlert failure = removalFailure(removal);
                FWLog::warn(FWLog::Category::app, failure.title + ": " + failure.message);
                alerts.show(failure, {});
                return;
            }
            removeTheRest(devices, alerts, desktop);
        });
    });
}

}  // namespace fw::UninstallFlow
