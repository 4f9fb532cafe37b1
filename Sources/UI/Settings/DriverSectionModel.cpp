// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/DriverSectionModel.hpp"

#include "App/DeviceStore/DriverInstall.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Turns the driver's state into the texts and button states of the settings section, without any
// widgets. Facts::read asks the driver once and keeps the answers as values, and make derives the
// whole model from them, so the same facts give the same rows. The removal question is built
// apart, from the folder alone.
DriverSectionModel::Facts DriverSectionModel::Facts::read(const DriverInstall& install) {
    return {install.installedVersion(), install.isLoaded(), install.embeddedVersion(),
            install.updateAvailable(), install.installedDriverPath().parent_path()};
}

DriverSectionModel DriverSectionModel::make(const Facts& facts) {
    DriverSectionModel model;
    // The loaded flag counts only when a version is installed. Version 1.2 reads "1.2" when loaded
    // and "1.2 (nicht geladen)" when not.
    if (!facts.installedVersion)
        model.installedText = localized("nicht installiert");
    else if (facts.loaded)
        model.installedText = *facts.installedVersion;
    else
        model.installedText = *facts.installedVersion + " " + localized("(nicht geladen)");
    model.embeddedText = facts.embeddedVersion.value_or("—");
    model.installLabel = localized(facts.updateAvailable ? "Treiber aktualisieren …" : "Treiber neu installieren …");
    // Installing needs a shipped driver, and removing needs an installed one, loaded or not.
    model.installEnabled = facts.embeddedVersion.has_value();
    model.removeEnabled = facts.installedVersion.has_value();
    // The folder is the user's own on every back end, so nothing asks for a password.
    model.footnote = localizedFormat("Installiert den mitgelieferten Treiber nach %s und lädt ihn ins Audiosystem — "
                                     "ohne Administratorrechte, der Ordner gehört dem Benutzer.",
                                     facts.pluginFolder.string());
    return model;
}

// The caller tells the answers apart by position: "Entfernen" must stay first, as DriverSection
// removes the driver on index 0.
ModalAlert DriverSectionModel::removalQuestion(const std::filesystem::path& pluginFolder) {
    return {localized("Treiber entfernen?"),
            localizedFormat("Entfernt den Audiotreiber aus %s und lädt das Audiosystem ohne ihn — alle virtuellen "
                            "Ferrowave-Geräte verschwinden, laufende Patches stoppen.",
                            pluginFolder.string()),
            {localized("Entfernen"), localized("Abbrechen")},
            ModalAlert::Style::warning};
}

}  // namespace fw
