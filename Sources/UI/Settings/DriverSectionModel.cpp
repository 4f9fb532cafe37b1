// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/DriverSectionModel.hpp"

#include "App/DeviceStore/DriverInstall.hpp"
#include "FerrowaveCore/Devices/DriverProbe.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

DriverSectionModel::Facts DriverSectionModel::Facts::read(const DriverInstall& install) {
    return {install.installedVersion(), DriverProbe::plugInObjectID() != kAudioObjectUnknown, install.embeddedVersion(),
            install.updateAvailable(), install.installedDriverPath().parent_path()};
}

DriverSectionModel DriverSectionModel::make(const Facts& facts) {
    DriverSectionModel model;
    if (!facts.installedVersion)
        model.installedText = localized("nicht installiert");
    else if (facts.loaded)
        model.installedText = *facts.installedVersion;
    else
        model.installedText = *facts.installedVersion + " " + localized("(nicht geladen)");
    model.embeddedText = facts.embeddedVersion.value_or("—");
    model.installLabel = localized(facts.updateAvailable ? "Treiber aktualisieren …" : "Treiber neu installieren …");
    model.installEnabled = facts.embeddedVersion.has_value();
    model.removeEnabled = facts.installedVersion.has_value();
    // The system, not a particular desktop, asks for the password (polkit).
    model.footnote = localizedFormat("Installiert den mitgelieferten Treiber nach %s und startet das Audio-System kurz "
                                     "neu — das System fragt nach dem Administrator-Passwort.",
                                     facts.pluginFolder.string());
    return model;
}

ModalAlert DriverSectionModel::removalQuestion(const std::filesystem::path& pluginFolder) {
    return {localized("Treiber entfernen?"),
            localizedFormat("Entfernt den Audiotreiber aus %s und startet das Audio-System neu — alle virtuellen "
                            "Ferrowave-Geräte verschwinden, laufende Patches stoppen (Admin-Passwort nötig).",
                            pluginFolder.string()),
            {localized("Entfernen"), localized("Abbrechen")},
            ModalAlert::Style::warning};
}

}  // namespace fw
