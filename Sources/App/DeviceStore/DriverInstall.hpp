// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string_view>

namespace fw {

/// Where the companion driver stands, as the rebuild asks before it starts a patch. Stores take it
/// by reference, so tests hand them one in any state.
class DriverInstall {
public:
    enum class DriverState {
        /// Installed, not older than the shipped copy, and loaded by the audio system.
        running,
        /// Installed, and the shipped copy is newer; loaded or not.
        outdated,
        /// Installed and current, but the audio system has not loaded it.
        installedNotLoaded,
        /// Not installed.
        missing,
    };

    /// The case name: "running", "outdated", "installedNotLoaded", "missing".
    static std::string_view toRaw(DriverState state);

    /// The program's driver installation. Thread: main queue.
    static DriverInstall& shared();

    virtual ~DriverInstall() = default;

    /// Decides the state now. Thread: main queue.
    virtual DriverState currentState() const = 0;
};

}  // namespace fw
