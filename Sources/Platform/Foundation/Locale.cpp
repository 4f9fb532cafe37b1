// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/Locale.hpp"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace fw::Locale {
namespace {

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// "de_DE.UTF-8@euro" → "de_DE"; empty for the C and POSIX locales.
std::string bareName(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale == "C" || locale == "POSIX") return {};
    return std::string(locale);
}

// The locale that decides the program's texts: the first of LC_ALL, LC_MESSAGES, LANG that is set.
std::string messagesLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (auto value = environment(name); !value.empty()) return bareName(value);
    return {};
}

std::string languageTag(std::string name) {
    std::replace(name.begin(), name.end(), '_', '-');
    return name;
}

}  // namespace

std::vector<std::string> preferredLanguages() {
    std::vector<std::string> languages;
    const auto add = [&](std::string name) {
        if (name.empty()) return;
        std::string tag = languageTag(std::move(name));
        if (std::find(languages.begin(), languages.end(), tag) == languages.end()) languages.push_back(std::move(tag));
    };
    // LANGUAGE is honoured only beside a real locale, as gettext does.
    const std::string locale = messagesLocale();
    if (!locale.empty()) {
        std::string_view list = environment("LANGUAGE");
        while (!list.empty()) {
            const auto colon = list.find(':');
            add(bareName(list.substr(0, colon)));
            list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        }
    }
    add(locale);
    return languages;
}

std::string currentIdentifier() {
    const std::string locale = messagesLocale();
    return locale.empty() ? "en_US_POSIX" : locale;
}

}  // namespace fw::Locale
