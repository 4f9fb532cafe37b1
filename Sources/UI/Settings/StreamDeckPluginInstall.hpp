// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The Stream Deck plug-in the program carries, handed to the Stream Deck application, which installs
/// it when the package is opened (no administrator rights). The application is known by its desktop
/// entry "com.elgato.StreamDeck.desktop"; where the desktop has none, the settings leave the section
/// out. Nothing is stored: every answer is looked up afresh.
/// Thread: main queue.
namespace fw::StreamDeckPluginInstall {

inline constexpr std::string_view applicationID = "com.elgato.StreamDeck";
inline constexpr std::string_view pluginFolderName = "design.kelvane.ferrowave.sdPlugin";

struct Locations {
    /// Folders of desktop entries, searched for the application's.
    std::vector<std::filesystem::path> applicationFolders;
    /// The application's plug-in folder, which holds ours once it is installed.
    std::filesystem::path pluginsFolder;
    /// "Ferrowave.streamDeckPlugin" among the program's resources.
    std::filesystem::path package;

    /// The desktop's: "applications" in $XDG_DATA_HOME and in every folder of $XDG_DATA_DIRS; the
    /// plug-in folder "com.elgato.StreamDeck/Plugins" in the user's data folder.
    static Locations standard();
};

bool streamDeckAppInstalled(const Locations& locations);
/// Our plug-in's folder (or a file of that name) exists in the application's plug-in folder.
bool pluginInstalled(const Locations& locations);
/// The package, when the program carries it.
std::optional<std::filesystem::path> packageLocation(const Locations& locations);

/// "Stream-Deck-Plugin aktualisieren …" once installed, else "Stream-Deck-Plugin installieren …".
std::string installButtonLabel(bool pluginInstalled);

/// Opens the package with the application the desktop has for it; nothing without the package. The
/// outcome is the application's business.
void install(const Locations& locations);

}  // namespace fw::StreamDeckPluginInstall
