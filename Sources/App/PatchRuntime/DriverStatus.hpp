// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string_view>

namespace fw {

/// What a patch store must know of the companion driver before it starts an engine: the state of the
/// installed driver. The driver installation implements it; tests hand the stores one in any state.
/// Thread: main queue.
class DriverStatus {
public:
    enum class State {
        /// Installed, not older than the shipped copy (or a version is unreadable), and loaded.
        running,
        /// Installed, and the shipped copy is newer; loaded or not.
        outdated,
        /// Installed, not older than the shipped copy (or a version is unreadable), but not loaded.
        installedNotLoaded,
        /// Nothing at the installed driver's path.
        missing,
    };

    /// The case name: "running", "outdated", "installedNotLoaded", "missing".
    static std::string_view toRaw(State state);

    virtual ~DriverStatus() = default;

    /// Decided afresh on every call.
    virtual State currentState() const = 0;
};

}  // namespace fw
