// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/PackageUpdater.hpp"

#include <QMessageBox>

#include "Foundation/Localization.hpp"
#include "Foundation/MainBundle.hpp"
#include "UI/Controls/AlertBox.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {

PackageUpdater::PackageUpdater(QWidget* parent) : parent_(parent) {}

QString PackageUpdater::message() {
    const auto version = MainBundle::object("CFBundleShortVersionString");
    const std::string installed = version && version->string() ? *version->string() : "?";
    return qs(localizedFormat("Installiert ist Version %s. Ferrowave wird mit seinem Paket über die Paketverwaltung "
                              "des Systems aktualisiert — in der Softwareverwaltung oder mit „sudo apt update && "
                              "sudo apt upgrade“.",
                              installed));
}

void PackageUpdater::checkForUpdates() {
    if (box_) return;
    box_ = showAlert(parent_, {localized("Nach Updates suchen"), utf8(message())}, [this](std::size_t) {
        // The box is still there while it reports how it closed.
        box_ = nullptr;
        canCheckForUpdatesChanged(true);
    });
    canCheckForUpdatesChanged(false);
}

}  // namespace fw
