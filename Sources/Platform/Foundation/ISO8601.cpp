// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/ISO8601.hpp"

#include <fmt/format.h>

#include <ctime>

namespace fw::ISO8601 {

// Floors the time to whole seconds, breaks them down as UTC and prints fixed-width fields, so
// 09:30:00.9 prints as 09:30:00Z and a time before the epoch also goes to the earlier second.
std::string format(WallTime time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    const std::time_t stamp = static_cast<std::time_t>(seconds);
    std::tm utc{};
    gmtime_r(&stamp, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                       utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace fw::ISO8601
