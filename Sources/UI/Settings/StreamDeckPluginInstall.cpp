// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/StreamDeckPluginInstall.hpp"

#include <QUrl>
#include <cstdlib>
#include <system_error>

#include "Foundation/Localization.hpp"
#include "Foundation/Paths.hpp"
#include "UI/Foundation/DetachedProgram.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw::StreamDeckPluginInstall {
namespace {

// Looks up on disk whether the desktop has the Stream Deck application, whether its plug-in folder
// holds ours and whether the package is present, and hands that package to the desktop to open.
// Locations::standard() gathers the paths; the queries and install() work only on the Locations
// passed in, so they can be pointed at other folders. A path that cannot be examined counts as
// absent, because exists() with an error code returns false instead of throwing.
bool existsAt(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// $XDG_DATA_DIRS, or the freedesktop default folders when it is unset.
std::vector<std::filesystem::path> systemDataFolders() {
    const char* value = std::getenv("XDG_DATA_DIRS");
    const std::string_view dirs = value && *value ? value : "/usr/local/share:/usr/share";
    std::vector<std::filesystem::path> folders;
    std::size_t start = 0;
    // The bound includes the size so that the part after the last colon is read too: "/a:/b" has
    // parts starting at 0 and 3, and the last one moves start to 6, past the size of 5, which ends
    // the loop.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        // Empty and relative entries are dropped: "/a::b" yields only /a.
        if (const std::filesystem::path folder(dirs.substr(start, end - start)); folder.is_absolute())
            folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

}  // namespace

Locations Locations::standard() {
    Locations locations;
    locations.applicationFolders.push_back(Paths::userData() / "applications");
    for (const auto& folder : systemDataFolders()) locations.applicationFolders.push_back(folder / "applications");
    locations.pluginsFolder = Paths::userData() / applicationID / "Plugins";
    locations.package = Paths::resources() / "Ferrowave.streamDeckPlugin";
    return locations;
}

bool streamDeckAppInstalled(const Locations& locations) {
    const std::string entry = std::string(applicationID) + ".desktop";
    for (const auto& folder : locations.applicationFolders)
        if (existsAt(folder / entry)) return true;
    return false;
}

bool pluginInstalled(const Locations& locations) { return existsAt(locations.pluginsFolder / pluginFolderName); }

std::optional<std::filesystem::path> packageLocation(const Locations& locations) {
    return existsAt(locations.package) ? std::optional(locations.package) : std::nullopt;
}

std::string installButtonLabel(bool installed) {
    return localized(installed ? "Stream-Deck-Plugin aktualisieren …" : "Stream-Deck-Plugin installieren …");
}

void install(const Locations& locations) {
    if (const auto package = packageLocation(locations))
        openInDesktop(QUrl::fromLocalFile(qs(package->string())));
}

}  // namespace fw::StreamDeckPluginInstall
