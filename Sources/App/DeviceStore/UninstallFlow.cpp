// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/UninstallFlow.hpp"

#include <filesystem>
#include <system_error>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::UninstallFlow {
namespace {

ModalAlert removalFailure(const PrivilegedResult& result) {
    ModalAlert alert{localized("Deinstallation abgebrochen"), {}, {}, ModalAlert::Style::warning};
    if (result.outcome == PrivilegedResult::Outcome::cancelled)
        alert.message =
            localized("Das Entfernen wurde abgebrochen — Treiber, Einstellungen und App bleiben erhalten.");
    else if (result.status < 0)
        alert.message = localized(
            "Der Befehl zum Entfernen ließ sich nicht starten — Treiber, Einstellungen und App bleiben erhalten.");
    else
        alert.message = localizedFormat(
            "Der Treiber ließ sich nicht entfernen (Status %d) — Einstellungen und App bleiben erhalten.", result.status);
    return alert;
}

ModalAlert removalOutcome(const Desktop::Removal& removal) {
    switch (removal.outcome) {
        case Desktop::Removal::Outcome::removed:
            return {localized("Ferrowave wurde deinstalliert"),
                    localized("Das Paket „ferrowave“ ist entfernt — die App beendet sich jetzt.")};
        case Desktop::Removal::Outcome::notInstalled:
            return {localized("Ferrowave wurde deinstalliert"),
                    localized("Treiber, Autostart-Eintrag, Daten und Einstellungen sind entfernt — der Build-Ordner, aus "
                              "dem die App läuft, bleibt. Sie beendet sich jetzt.")};
        case Desktop::Removal::Outcome::failed: break;
    }
    return {localized("Fast fertig"),
            localizedFormat("Treiber und Daten sind entfernt — nur das Paket ließ sich nicht entfernen (%s). Im "
                            "Terminal: „sudo apt remove ferrowave“.",
                            removal.error),
            {},
            ModalAlert::Style::warning};
}

// Everything after the driver's removal: nothing is saved any more, the data goes, the program ends.
void removeTheRest(const std::shared_ptr<DriverInstall::Devices>& devices, ModalAlerts& alerts, Desktop& desktop) {
    // Saving now would bring back the files about to be deleted, at the latest when the program ends.
    devices->disableSaving();
    desktop.unregisterLoginItem();
    // The log file lives in the data folder and would make it anew with its next line.
    LogBackend::closeFile();
    // A save asked for before saving stopped may still be on its way to the disk: the data folder goes
    // after it on the same serial queue, or that save would bring the folder back.
    SaveQueue::shared().async([&alerts, &desktop] {
        std::error_code ec;
        std::filesystem::remove_all(Paths::applicationSupport(), ec);
        DispatchQueue::main().async([&alerts, &desktop] {
            // Settings changed later (the window's place as it closes) would write the file again.
            UserDefaults::standard().stopWriting();
            UserDefaults::standard().removeAll();
            desktop.removeApplication([&alerts, &desktop](Desktop::Removal removal) {
                DispatchQueue::main().async([&alerts, &desktop, removal = std::move(removal)] {
                    alerts.show(removalOutcome(removal), [&desktop](std::size_t) { desktop.terminate(); });
                });
            });
        });
    });
}

}  // namespace

void run(DriverInstall& install, const std::shared_ptr<DriverInstall::Devices>& devices, ModalAlerts& alerts,
         Desktop& desktop) {
    const ModalAlert question{
        localized("Ferrowave deinstallieren?"),
        localized("Entfernt den Audiotreiber, den Autostart-Eintrag und alle Einstellungen samt virtueller Geräte — "
                  "danach wird das Paket „ferrowave“ entfernt und die App beendet."),
        {localized("Deinstallieren"), localized("Abbrechen")},
        ModalAlert::Style::warning};
    alerts.show(question, [&install, devices, &alerts, &desktop](std::size_t button) {
        if (button != 0) return;
        install.setUninstalling(true);
        for (const auto& patch : devices->patches())
            if (patch.isRunning) devices->stop(patch.id);

        std::error_code ec;
        if (!std::filesystem::exists(install.installedDriverPath(), ec)) {
            removeTheRest(devices, alerts, desktop);
            return;
        }
        // Without the driver gone, deleting the program would leave it behind with nothing to remove it.
        install.remove([&install, devices, &alerts, &desktop](PrivilegedResult removal) {
            if (!removal.succeeded()) {
                install.setUninstalling(false);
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
