// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <fmt/format.h>

#include <string>

namespace fw {

/// A number as the AirPlay log lines show it: the shortest text that reads back as the same value,
/// with at least one digit after the point ("3.0", "0.25", "48000.0"), whatever the locale.
inline std::string decimalText(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".einfa") == std::string::npos) text += ".0";
    return text;
}

}  // namespace fw
