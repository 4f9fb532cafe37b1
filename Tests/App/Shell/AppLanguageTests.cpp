// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/Shell/AppLanguage.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

// Covers how the interface language is chosen and how its texts are loaded. A stored choice
// becomes a language list, the start picks a language from that list or from the system's, and
// installing that language fills the table that localized() reads. The settings and the table are
// shared by the whole process, so the table is emptied after each test; otherwise one test's
// translations would reach the next.
class AppLanguageTest : public ::testing::Test {
protected:
    void TearDown() override { Localization::setTable({}); }
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(AppLanguageTest, TheLanguageListHoldsTheChoiceOrNothingWhenFollowingTheSystem) {
    defaults.set(AppLanguage::choiceKey, std::string("de"));
    AppLanguage::storeLanguageList(defaults);
    EXPECT_EQ(defaults.stringArrayValue(AppLanguage::languageListKey), std::vector<std::string>{"de"});

    // An empty choice stands for following the system: the list stored above has to be removed,
    // not left at "de".
    defaults.set(AppLanguage::choiceKey, std::string());
    AppLanguage::storeLanguageList(defaults);
    EXPECT_FALSE(defaults.object(AppLanguage::languageListKey));
}

TEST_F(AppLanguageTest, TheStartTakesTheStoredListThenTheSystemsLanguagesThenGerman) {
    struct Case {
        std::vector<std::string> stored;
        std::vector<std::string> system;
        const char* language;
    };
    // In the second row "fr-FR" is passed over, then "es_ES.UTF-8" loses its region and encoding
    // and gives "es", ahead of the later "en". With no match at all the result is "de".
    const Case cases[] = {
        {{"en"}, {"es-ES"}, "en"},
        {{}, {"fr-FR", "es_ES.UTF-8", "en"}, "es"},
        {{}, {"en-GB"}, "en"},
        {{}, {"fr", "pt"}, "de"},
        {{}, {}, "de"},
    };
    for (const Case& c : cases) {
        // An empty list means the key is absent, so it is removed; the first row's "en" would
        // otherwise decide the rows after it.
        if (c.stored.empty())
            defaults.remove(AppLanguage::languageListKey);
        else
            defaults.set(AppLanguage::languageListKey, PlistArray{PlistValue(c.stored.front())});
        EXPECT_EQ(AppLanguage::launchLanguage(defaults, c.system), c.language);
    }
}

TEST_F(AppLanguageTest, ACatalogueTranslatesAndAnUnreadableOneLeavesGerman) {
    const auto folder = test::testHome() / "Localization";
    FileIO::writeAtomically(folder / "en.json", std::string_view(R"({"Allgemein": "General", "Zahl": 3})"));
    FileIO::writeAtomically(folder / "es.json", std::string_view("{ not json"));

    AppLanguage::install("en", folder);
    EXPECT_EQ(localized("Allgemein"), "General");
    EXPECT_EQ(localized("Zahl"), "Zahl") << "only texts count";

    // Installing an unreadable catalogue also clears the one before it, or "General" would still
    // be found here.
    AppLanguage::install("es", folder);
    EXPECT_EQ(localized("Allgemein"), "Allgemein");
    // English goes in again so that installing German has a filled table to clear.
    AppLanguage::install("en", folder);
    AppLanguage::install("de", folder);
    EXPECT_EQ(localized("Allgemein"), "Allgemein");
}

// Every language the settings offer comes with a catalogue that reads, whose entries are all texts.
TEST_F(AppLanguageTest, TheShippedCataloguesRead) {
    for (const std::string_view language : AppLanguage::supported) {
        // The German texts are themselves the keys, so German needs no catalogue.
        if (language == "de") continue;
        const auto text = FileIO::readText(Paths::resources() / "Localization" / (std::string(language) + ".json"));
        ASSERT_TRUE(text) << language;
        // With exceptions switched off, a syntax error gives a discarded value, which fails the
        // object check below.
        const Json catalogue = Json::parse(*text, nullptr, false);
        ASSERT_TRUE(catalogue.is_object()) << language;
        EXPECT_GT(catalogue.size(), 50u) << language;
        for (const auto& [german, translated] : catalogue.items())
            EXPECT_TRUE(translated.is_string() && !translated.get<std::string>().empty()) << language << ": " << german;
    }
}

}  // namespace
}  // namespace fw
