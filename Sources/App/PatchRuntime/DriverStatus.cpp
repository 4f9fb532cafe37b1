// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchRuntime/DriverStatus.hpp"

namespace fw {

// Turns a driver state into its case name through a switch without a default; a value outside the
// four cases comes out as "missing".
std::string_view DriverStatus::toRaw(State state) {
    switch (state) {
        case State::running: return "running";
        case State::outdated: return "outdated";
        case State::installedNotLoaded: return "installedNotLoaded";
        case State::missing: return "missing";
    }
    return "missing";
}

}  // namespace fw
