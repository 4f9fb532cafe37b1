// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/FerrowaveAppDelegate.hpp"

#include <QApplication>
#include <QIcon>
#include <QSvgRenderer>
#include <filesystem>
#include <utility>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/QtText.hpp"
#include "UI/Shell/FerrowaveApp.hpp"
#include "UI/Shell/SingleInstance.hpp"

namespace fw {

void FerrowaveAppDelegate::applicationDidFinishLaunching() {
    applyDockIcon();
    // Before onboarding the program does not look into the network on its own.
    if (UserDefaults::standard().boolValue("onboardingShownV1").value_or(false)) AirPlayTargetsModel::shared().start();
    if (SingleInstance* guard = app_.singleInstance())
        QObject::connect(guard, &SingleInstance::showRequested, guard, [this] { showExisting(); });
}

void FerrowaveAppDelegate::showExisting() {
    app_.setActivationPolicy(FerrowaveApp::ActivationPolicy::regular);
    applyDockIcon();
    if (showMainWindow) showMainWindow();
}

void FerrowaveAppDelegate::applyDockIcon() { applyDockIcon(Paths::resources() / "AppIcon.svg"); }

bool FerrowaveAppDelegate::applyDockIcon(const std::filesystem::path& file) {
    // Checked through error codes: a folder that cannot be searched must not end the program.
    std::error_code error;
    const bool found = std::filesystem::is_regular_file(file, error);
    // An icon engine accepts any file name; only the renderer tells a picture from damage.
    if (found && QSvgRenderer(qs(file.string())).isValid()) {
        QApplication::setWindowIcon(QIcon(qs(file.string())));
        return true;
    }
    static bool reported = false;
    if (!std::exchange(reported, true))
        FWLog::warn(FWLog::Category::app, "Programmsymbol fehlt oder ist unlesbar: " + file.string() +
                                              (error ? " (" + error.message() + ")" : std::string()) +
                                              " — es bleibt das Symbol des Systems.");
    return false;
}

}  // namespace fw
