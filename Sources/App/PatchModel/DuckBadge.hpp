// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>

namespace fw {

/// The ducking indicator of one endpoint: how far it is lowered now and by which microphone.
struct DuckBadge {
    /// The current reduction in decibels.
    int db = 0;
    std::string controlName;

    friend bool operator==(const DuckBadge&, const DuckBadge&) = default;
};

}  // namespace fw
