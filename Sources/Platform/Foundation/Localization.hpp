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

/// localizedFormat() of the singular format for a count of one ("%lld Quelle"), else of the plural
/// ("%lld Quellen"), filled with the count: one is the only singular in the languages the program carries.
inline std::string localizedCount(long long count, std::string_view singularFormat, std::string_view pluralFormat) {
    return localizedFormat(count == 1 ? singularFormat : pluralFormat, count);
}

namespace Localization {

/// Installs the translations of the current language (German key → text); an empty table means German.
/// Thread: any.
void setTable(std::map<std::string, std::string, std::less<>> table);

}  // namespace Localization
}  // namespace fw
