// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/FerrowaveAppDelegate.hpp"

#include <QApplication>
#include <QIcon>
#include <filesystem>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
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

void FerrowaveAppDelegate::applyDockIcon() {
    const auto file = Paths::resources() / "AppIcon.svg";
    if (!std::filesystem::exists(file)) return;
    const QIcon icon(qs(file.string()));
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

}  // namespace fw
