// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/CheckForUpdatesCommand.hpp"

#include <QAction>

#include "UI/Shell/Updater.hpp"

namespace fw {

// Keeps an action's enabled state in step with the updater and starts a check when triggered. As
// the action's child it is deleted with it; the updater, captured by reference, must outlive both.
CheckForUpdatesCommand::CheckForUpdatesCommand(QAction& action, Updater& updater) : QObject(&action), action_(&action) {
    canCheck_ = updater.canCheckForUpdatesChanged.connect([this](bool canCheck) {
        if (action_) action_->setEnabled(canCheck);
    });
    action.setEnabled(updater.canCheckForUpdates());
    connect(&action, &QAction::triggered, this, [&updater] {
        if (updater.canCheckForUpdates()) updater.checkForUpdates();
    });
}

}  // namespace fw
