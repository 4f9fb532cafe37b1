// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/AppLanguage.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Locale.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::AppLanguage {
namespace {

// "en-GB", "es_ES.UTF-8", "de" → the code the program carries, if it does.
std::optional<std::string> carried(std::string_view tag) {
    // Without a separator the search gives npos and the whole tag is taken. The match is exact, so
    // "EN" or an empty tag is not carried.
    const std::string_view code = tag.substr(0, tag.find_first_of("-_.@"));
    for (const std::string_view language : supported)
        if (language == code) return std::string(language);
    return std::nullopt;
}

}  // namespace

void storeLanguageList(UserDefaults& defaults) {
    const std::string choice = defaults.stringValue(choiceKey).value_or("");
    // A choice never made and an empty one are the same. The old list has to go, since
    // launchLanguage() would prefer it to the system's languages.
    if (choice.empty())
        defaults.remove(languageListKey);
    else
        defaults.set(languageListKey, PlistArray{PlistValue(choice)});
}

std::string launchLanguage(const UserDefaults& defaults, const std::vector<std::string>& systemLanguages) {
    // Only the first stored entry counts, and a list that is there shuts out the system's: {"fr",
    // "en"} gives "de".
    if (const auto stored = defaults.stringArrayValue(languageListKey); stored && !stored->empty())
        return carried(stored->front()).value_or(std::string(supported.front()));
    // The system's order decides: {"fr-FR", "es-ES", "en-GB"} gives "es".
    for (const std::string& tag : systemLanguages)
        if (auto language = carried(tag)) return *language;
    return std::string(supported.front());
}

void install(std::string_view language, const std::filesystem::path& folder) {
    std::map<std::string, std::string, std::less<>> table;
    if (language != supported.front()) {
        // A catalogue holds the program's texts once: a few hundred kilobytes.
        const auto text = FileIO::readText(folder / (std::string(language) + ".json"), std::size_t{8} << 20);
        // Parsing without exceptions yields a value that is no object for broken text, so that and
        // a missing file both end in the warning below.
        const Json catalogue = text ? Json::parse(*text, nullptr, false) : Json();
        if (catalogue.is_object()) {
            for (const auto& [german, translated] : catalogue.items())
                if (translated.is_string()) table.emplace(german, translated.get<std::string>());
        } else {
            FWLog::warn(FWLog::Category::app, "Sprachkatalog fehlt oder ist unlesbar: " + std::string(language));
        }
    }
    // Reached on every path: an empty table replaces an earlier language's and brings the German
    // keys back.
    Localization::setTable(std::move(table));
}

std::string applyAtLaunch() {
    auto language = launchLanguage(UserDefaults::standard(), Locale::preferredLanguages());
    install(language, Paths::resources() / "Localization");
    // The chosen code is returned even when its catalogue could not be read.
    return language;
}

}  // namespace fw::AppLanguage
