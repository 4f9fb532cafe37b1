// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fw {

/// What the debug report shows of the windows; the user interface fills it in.
struct DebugUIState {
    bool hasVisibleWindow = false;
    bool menuBarOpen = false;
    /// One entry per application window ("klasse", "titel", …).
    std::vector<std::map<std::string, std::string>> windows;
};

}  // namespace fw
