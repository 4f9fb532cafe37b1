// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <QPointer>

#include "Foundation/Subscription.hpp"

class QAction;

namespace fw {

class Updater;

/// The command "Nach Updates suchen …": it starts one check of `updater` and is enabled exactly while
/// the updater can start one, following it from the moment the command is made.
/// Thread: GUI thread.
class CheckForUpdatesCommand final : public QObject {
public:
    /// Binds `action` (which it does not own) to `updater`; the binding ends with the action.
    CheckForUpdatesCommand(QAction& action, Updater& updater);

private:
    QPointer<QAction> action_;
    Subscription canCheck_;
};

}  // namespace fw
