// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include "Foundation/Signal.hpp"

namespace fw {

/// What checks for a newer version of the program, with its own windows: a check the user starts, and
/// whether one can start now.
/// Thread: main queue.
class Updater {
public:
    virtual ~Updater() = default;

    virtual bool canCheckForUpdates() const = 0;
    /// With the new value whenever canCheckForUpdates() changes.
    Signal<bool> canCheckForUpdatesChanged;

    /// Starts a check; whatever it reports comes from the updater itself.
    virtual void checkForUpdates() = 0;
};

}  // namespace fw
