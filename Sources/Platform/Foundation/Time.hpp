// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>

namespace fw {

/// Monotonic time and spans in nanoseconds; wall time for what users and logs see.
using Duration = std::chrono::nanoseconds;
using MonoTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

constexpr Duration fromSeconds(double seconds) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

constexpr double toSeconds(Duration span) { return std::chrono::duration<double>(span).count(); }

}  // namespace fw
