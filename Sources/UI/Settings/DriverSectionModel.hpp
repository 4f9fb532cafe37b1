// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "App/DeviceStore/ModalAlerts.hpp"

namespace fw {

class DriverInstall;

/// What the driver section of the General settings shows, computed afresh each time the tab is drawn:
/// nothing observes the driver.
/// Thread: main queue.
struct DriverSectionModel {
    /// What the section reads from the plug-in folder, the program's shipped copy and the audio server.
    struct Facts {
        std::optional<std::string> installedVersion;
        /// The audio server has a plug-in object for the driver.
        bool loaded = false;
        /// The shipped copy's version; nothing without a shipped copy or when its version is unreadable.
        std::optional<std::string> embeddedVersion;
        bool updateAvailable = false;
        /// The folder the driver is installed into, named to the user.
        std::filesystem::path pluginFolder;

        static Facts read(const DriverInstall& install);
    };

    /// "HAL-Treiber": "nicht installiert", the version, or the version and " (nicht geladen)".
    std::string installedText;
    /// "Mitgeliefert": the shipped version, or "—".
    std::string embeddedText;
    /// "Treiber aktualisieren …" when an update is available, else "Treiber neu installieren …".
    std::string installLabel;
    /// A shipped copy with a readable version.
    bool installEnabled = false;
    /// An installed driver with a readable version (one without counts as not installed).
    bool removeEnabled = false;
    std::string footnote;

    static DriverSectionModel make(const Facts& facts);

    /// The warning asked before removing: "Treiber entfernen?" with "Entfernen" and "Abbrechen".
    static ModalAlert removalQuestion(const std::filesystem::path& pluginFolder);
};

}  // namespace fw
