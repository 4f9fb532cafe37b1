// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

/// A number as the AirPlay log lines show it: the shortest text that reads back as the same value,
/// with at least one digit after the point ("3.0", "0.25", "48000.0"), whatever the locale.
inline std::string decimalText(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".einfa") == std::string::npos) text += ".0";
    return text;
}

/// A whole decimal number with an optional sign ("+" or "-") and nothing else around it.
inline std::optional<std::int64_t> parseDecimal(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    if (plus) text.remove_prefix(1);
    if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace fw
