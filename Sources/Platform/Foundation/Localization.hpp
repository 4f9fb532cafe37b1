// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <fmt/printf.h>

#include <map>
#include <string>
#include <string_view>

namespace fw {

/// The user text for `germanText` in the current language. German is both the key and the default:
/// without a translation the text comes back unchanged. Thread: any.
std::string localized(std::string_view germanText);

/// localized() of a printf-style format ("Filter %lld"), then formatted with `args`.
template <typename... Args>
std::string localizedFormat(std::string_view germanFormat, const Args&... args) {
    return fmt::sprintf(localized(germanFormat), args...);
}

namespace Localization {

/// Installs the translations of the current language (German key → text); an empty table means German.
/// Thread: any.
void setTable(std::map<std::string, std::string, std::less<>> table);

}  // namespace Localization
}  // namespace fw
