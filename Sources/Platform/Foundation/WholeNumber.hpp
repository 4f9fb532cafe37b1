// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace fw {

/// The value truncated toward zero, as texts show sample rates and other measured values: NaN gives 0
/// and values beyond the 64-bit range give its ends, where a plain conversion would be undefined.
constexpr std::int64_t wholeNumber(double value) noexcept {
    if (value != value) return 0;
    // 2^63 is exact in a double; everything below it converts.
    constexpr double limit = 9223372036854775808.0;
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

}  // namespace fw
