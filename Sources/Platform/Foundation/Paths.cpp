// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/Paths.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace fw::Paths {
namespace {

// Works out folder paths from environment variables, which are read anew on each call, with
// defaults below the user's home. The folder functions look at FERROWAVE_HOME first and otherwise
// go through xdg(), which falls back to userHome(). An unset and an empty variable both come back
// as an empty path, which the callers take as "not given".
std::filesystem::path env(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

// Without HOME the password database entry of the real user id answers; the temporary folder is
// the last resort, so callers always get some base to append to.
std::filesystem::path userHome() {
    if (auto home = env("HOME"); !home.empty()) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return std::filesystem::temp_directory_path();
}

// XDG base directories must be absolute; a relative value is ignored, as the standard says.
std::filesystem::path xdg(const char* name, const char* fallbackBelowHome) {
    // An empty path is not absolute either, so an unset variable takes the same fallback as a
    // relative one.
    if (auto value = env(name); value.is_absolute()) return value;
    return userHome() / fallbackBelowHome;
}

}  // namespace

std::filesystem::path applicationSupport() {
    if (auto home = env("FERROWAVE_HOME"); !home.empty()) return home;
    return xdg("XDG_DATA_HOME", ".local/share") / "Ferrowave";
}

std::filesystem::path configuration() {
    if (auto home = env("FERROWAVE_HOME"); !home.empty()) return home / "config";
    return xdg("XDG_CONFIG_HOME", ".config") / "Ferrowave";
}

std::filesystem::path halPlugIns() {
    if (auto home = env("FERROWAVE_HOME"); !home.empty()) return home / "simulated-audio/plug-ins";
    return xdg("XDG_DATA_HOME", ".local/share") / "ferrowave-simulated-audio/plug-ins";
}

// Under FERROWAVE_HOME this is the same folder as applicationSupport(); without it, that one lies
// one level below.
std::filesystem::path userData() {
    if (auto home = env("FERROWAVE_HOME"); !home.empty()) return home;
    return xdg("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path autostart() {
    if (auto home = env("FERROWAVE_HOME"); !home.empty()) return home / "autostart";
    return xdg("XDG_CONFIG_HOME", ".config") / "autostart";
}

std::filesystem::path diagnosticReports() {
    if (auto home = env("FERROWAVE_HOME"); !home.empty()) return home / "Logs/DiagnosticReports";
    return xdg("XDG_STATE_HOME", ".local/state") / "Ferrowave/DiagnosticReports";
}

std::filesystem::path logFile() { return applicationSupport() / "Logs/ferrowave.log"; }

std::filesystem::path resources() {
    if (auto given = env("FERROWAVE_RESOURCES"); !given.empty()) return given;
    // The search runs once per process, while the override above is read on every call.
    static const std::filesystem::path found = [] {
        std::error_code ec;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
        std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : executable.parent_path();
        const std::filesystem::path below = "share/ferrowave";
        // Test and benchmark binaries sit a few folders below the top of the build folder.
        for (int up = 0; up < 4 && !folder.empty(); ++up, folder = folder.parent_path()) {
            if (std::filesystem::is_directory(folder / below, ec)) return folder / below;
            // The parent of the root is the root itself, so without this stop the same folder
            // would be tried again.
            if (folder == folder.root_path()) break;
        }
        // Nothing was found: for /usr/bin/x this names /usr/share/ferrowave, whether or not it
        // exists.
        return executable.parent_path().parent_path() / below;
    }();
    return found;
}

}  // namespace fw::Paths
