// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/SaveHealth.hpp"

#include "Foundation/FileIO.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Keeps one message per file whose last save failed and signals only when that record changes, so
// listeners are not called for repeats. Writers report to the one shared instance through failed()
// and succeeded(). The SaveFailure functions below build the localized messages to pass along.
SaveHealth& SaveHealth::shared() {
    static SaveHealth instance;
    return instance;
}

void SaveHealth::failed(const std::string& fileName, const std::string& message) {
    auto [it, inserted] = failures_.try_emplace(fileName, message);
    if (!inserted) {
        // A save that keeps failing for the same reason stays silent; a new reason replaces the
        // old one and is signalled.
        if (it->second == message) return;
        it->second = message;
    }
    changed();
}

void SaveHealth::succeeded(const std::string& fileName) {
    // erase() returns how many entries went, so a success without an earlier failure signals
    // nothing.
    if (failures_.erase(fileName) != 0) changed();
}

std::string SaveFailure::keptUnreadable() {
    return localized("Nicht gespeichert: Die Datei war beim Start nicht lesbar und bleibt bis zum nächsten Start "
                     "unverändert");
}

std::string SaveFailure::notUTF8() { return localized("Speichern fehlgeschlagen: Ein Text ist kein gültiges UTF-8"); }

std::string SaveFailure::writeFailed(const FileError& error) {
    return localizedFormat("Speichern fehlgeschlagen: %s", FileIO::reason(error));
}

}  // namespace fw
