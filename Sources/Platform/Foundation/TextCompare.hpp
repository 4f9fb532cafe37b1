// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <string_view>

namespace fw {

/// Orders two user-visible texts as a reader of the program's language expects: letters by the
/// alphabet (an umlaut beside its vowel), case ignored. Negative, zero or positive like strcmp.
/// Thread: any.
int localizedCaseInsensitiveCompare(std::string_view a, std::string_view b);

/// Whether `text` holds `part` as a reader of the program's language would find it, case ignored
/// ("Mein BLACKHOLE 2ch" holds "BlackHole"). An empty part, or one of only characters a reader does not
/// see (a NUL, a zero-width space), is found nowhere. Thread: any.
bool localizedCaseInsensitiveContains(std::string_view text, std::string_view part);

/// Orders texts that carry numbers, such as versions: runs of decimal digits compare by their value
/// ("1.10.0" after "1.9.2", "007" equal to "7"), everything else byte by byte. Negative, zero or
/// positive like strcmp. Thread: any.
int numericCompare(std::string_view a, std::string_view b);

/// Whether two texts are equal when letter case is ignored, by full Unicode case folding ("straße"
/// equals "STRASSE"); accents still count. Thread: any.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

/// The text in upper case by the Unicode rules of no particular language ("ß" becomes "SS").
/// Thread: any.
std::string uppercased(std::string_view text);

/// The text without the white space and line breaks at its ends, by Unicode's rules (tabs, no-break
/// and other spaces, line and paragraph separators count). Thread: any.
std::string trimmingWhitespace(std::string_view text);

}  // namespace fw
