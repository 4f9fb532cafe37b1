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
    // The package is a file of its own: no package source offers a newer one to "apt upgrade".
    return qs(localizedFormat("Installiert ist Version %s. Ferrowave kommt als Paketdatei, aus keiner Paketquelle — "
                              "„apt upgrade“ findet deshalb keine neue Version. Eine neue Version wird wie die erste "
                              "installiert: „sudo apt install ./ferrowave_<Version>_amd64.deb“.",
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
