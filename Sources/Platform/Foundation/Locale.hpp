// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <vector>

/// The user's languages and regional format, from the environment's locale variables. Thread: any.
namespace fw::Locale {

/// The user's languages in order of preference, as language tags ("de-DE", "en"): the entries of
/// LANGUAGE, then the language of LC_ALL, LC_MESSAGES or LANG; the C and POSIX locales name none.
std::vector<std::string> preferredLanguages();

/// The identifier of the current locale ("de_DE"): LC_ALL, LC_MESSAGES or LANG without encoding and
/// modifier; "en_US_POSIX" for the C and POSIX locales or when none is set.
std::string currentIdentifier();

}  // namespace fw::Locale
