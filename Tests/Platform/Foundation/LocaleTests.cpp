// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "Foundation/Locale.hpp"

namespace fw {
namespace {

using ::testing::ElementsAreArray;

/// Sets the locale variables for one case and puts the test process's own back afterwards.
class LocaleVariables {
public:
    // The old value is saved before the variable is cleared, and all four are cleared before the
    // case's own are set. A case that names only LANG therefore runs without a LANGUAGE or LC_ALL
    // left over from the shell.
    explicit LocaleVariables(const std::map<std::string, std::string>& values) {
        for (const char* name : names) {
            if (const char* value = getenv(name)) saved_[name] = value;
            unsetenv(name);
        }
        for (const auto& [name, value] : values) setenv(name.c_str(), value.c_str(), 1);
    }
    ~LocaleVariables() {
        // A name missing from saved_ was not set before the case, so it is unset again rather than
        // left as an empty string.
        for (const char* name : names) {
            const auto found = saved_.find(name);
            if (found == saved_.end()) unsetenv(name);
            else setenv(name, found->second.c_str(), 1);
        }
    }

private:
    // Cases may use only these names: the constructor would set another one, but the destructor
    // would never take it back.
    static constexpr const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::map<std::string, std::string> saved_;
};

TEST(Locale, LanguagesAndIdentifierComeFromTheLocaleVariables) {
    const struct {
        std::map<std::string, std::string> variables;
        // With LANG=de_DE.UTF-8 and LANGUAGE=de_AT:en::de_DE the list is de-AT, en, de-DE, the
        // empty entry skipped, while the identifier stays de_DE.
        std::vector<std::string> languages;
        std::string identifier;
    } cases[] = {
        {{}, {}, "en_US_POSIX"},
        {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, {}, "en_US_POSIX"},
        {{{"LANG", "de_DE.UTF-8"}}, {"de-DE"}, "de_DE"},
        {{{"LANG", "de_DE.UTF-8"}, {"LANGUAGE", "de_AT:en::de_DE"}}, {"de-AT", "en", "de-DE"}, "de_DE"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "fr_FR@euro"}}, {"fr-FR"}, "fr_FR"},
        {{{"LANG", "en_GB.UTF-8"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "de_CH.UTF-8"}}, {"de-CH"}, "de_CH"},
    };
    for (const auto& c : cases) {
        const LocaleVariables variables(c.variables);
        EXPECT_THAT(Locale::preferredLanguages(), ElementsAreArray(c.languages)) << c.identifier;
        EXPECT_EQ(Locale::currentIdentifier(), c.identifier);
    }
}

}  // namespace
}  // namespace fw
