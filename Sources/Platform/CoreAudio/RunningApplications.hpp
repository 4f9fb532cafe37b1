// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>

/// What the desktop knows about running programs, looked up by process id. On this machine it is
/// served by the simulated programs of SimulatedHardware. Thread: any.
namespace fw::RunningApplications {

struct Application {
    std::optional<std::string> localizedName;
    /// The program's identifier in reverse-domain form (on a real desktop, its desktop-file id).
    std::optional<std::string> bundleIdentifier;
    /// A program with windows and a place in the dock or task bar.
    bool isRegular = false;
};

/// The running application with this process id, if it is one.
std::optional<Application> application(std::int32_t pid);

/// The process responsible for `pid` (the application a helper process works for); `pid` itself
/// when it is its own.
std::int32_t responsiblePID(std::int32_t pid);

/// Whether a process with this id still exists (a signal-0 probe).
bool isAlive(std::int32_t pid);

/// This program's own process id.
std::int32_t currentPID();

}  // namespace fw::RunningApplications
