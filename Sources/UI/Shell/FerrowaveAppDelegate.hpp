// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <filesystem>
#include <functional>

namespace fw {

class FerrowaveApp;

/// What the program does once launching has finished, and when another start asks it to come
/// forward.
/// Thread: GUI thread.
class FerrowaveAppDelegate {
public:
    explicit FerrowaveAppDelegate(FerrowaveApp& app) : app_(app) {}

    /// Opens the main window; unset until the main window's content first came on screen, then
    /// replaced at every appearance and never cleared.
    std::function<void()> showMainWindow;

    /// The program's icon, AirPlay discovery once onboarding was done, then the show requests of later
    /// starts are heard.
    void applicationDidFinishLaunching();

    /// Another start asked for this instance: regular application, its icon, the main window when it
    /// has shown before, and to the front.
    void showExisting();

    /// Sets the program's icon (the window and taskbar icon) from the resources' "AppIcon.svg";
    /// nothing when the file is missing.
    static void applyDockIcon();
    /// Sets the program's icon from `file`; false, with the icon unchanged and the start going on,
    /// when the file is missing, unreadable or no picture (logged once per process).
    static bool applyDockIcon(const std::filesystem::path& file);

private:
    FerrowaveApp& app_;
};

}  // namespace fw
