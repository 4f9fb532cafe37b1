// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fw {
class UserDefaults;
}

/// The language of the program's texts. The user's choice ("appLanguage": empty to follow the system,
/// else "de", "en" or "es") takes effect at the next start: switching writes the program's own list of
/// languages ("AppleLanguages"), which the start reads before any text is shown. Texts are German
/// keys; a catalogue per language ("<code>.json" in the resources' "Localization" folder, German text
/// to translation) gives the other languages, and German needs none.
/// Thread: main queue.
namespace fw::AppLanguage {

inline constexpr std::string_view choiceKey = "appLanguage";
inline constexpr std::string_view languageListKey = "AppleLanguages";
/// The languages the program carries, German first.
inline constexpr std::array<std::string_view, 3> supported{"de", "en", "es"};

/// Writes the language list from the choice: a list of exactly the chosen code, or no list at all when
/// the choice follows the system.
void storeLanguageList(UserDefaults& defaults);

/// The language the texts are shown in: the first entry of the stored list, else of the system's
/// languages (`systemLanguages`, tags such as "en-GB"), that the program carries, matched by its
/// language code; German when none is.
std::string launchLanguage(const UserDefaults& defaults, const std::vector<std::string>& systemLanguages);

/// Makes `language`'s catalogue from `folder` the current one; German, or a catalogue that is missing
/// or does not read as an object of texts, leaves the German texts.
void install(std::string_view language, const std::filesystem::path& folder);

/// At start, before any text is made: the launch language of the standard settings and the system's
/// languages, installed from the program's resources. Returns that language.
std::string applyAtLaunch();

}  // namespace fw::AppLanguage
