// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <fstream>

#include "App/Shell/WhatsNew.hpp"
#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

// Exercises the release notes from files on disk to the record of what was shown. noteURLs()
// gathers the files, and the other calls work on that list to find the newest version, load its
// text and decide whether it is still due. Each test starts with an empty resource folder, while
// the settings are shared by the process, so a test sets the version key itself before relying on
// it.
class WhatsNewTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(resources);
        std::filesystem::create_directories(resources / "ReleaseNotes");
    }
    void TearDown() override { std::filesystem::remove_all(resources); }

    void write(const std::filesystem::path& relative, std::string_view text) {
        // Binary mode keeps the bytes exactly as given. The stream is a temporary, so the file is
        // closed and complete when the statement ends, and writing the same name again replaces
        // it.
        std::ofstream(resources / relative, std::ios::binary) << text;
    }

    const std::filesystem::path resources = test::testHome() / "whats-new-resources";
    UserDefaults& defaults = UserDefaults::standard();
};

TEST_F(WhatsNewTest, TheNewestVersionIsReadInTheUsersLanguageElseInGerman) {
    write("ReleaseNotes/1.9.0.de.md", "## Alt\n");
    write("ReleaseNotes/1.10.0.de.md", "# Titel\n## Neu\n- Punkt\n");
    write("ReleaseNotes/1.10.0.en.md", "## New\n");
    write("README.md", "two parts only");
    const auto urls = WhatsNew::noteURLs(resources);
    EXPECT_EQ(urls.size(), 4u);
    // Parts compare as numbers: 10 is above 9, while as text "1.9.0" would come last. README.md is
    // in the list but yields no version.
    EXPECT_EQ(WhatsNew::newestVersion(urls), "1.10.0");

    const auto english = WhatsNew::load(urls, "en");
    ASSERT_TRUE(english);
    EXPECT_EQ(english->version, "1.10.0");
    EXPECT_EQ(english->blocks.front().text, "New");
    const auto spanish = WhatsNew::load(urls, "es");
    ASSERT_TRUE(spanish);
    // There is no Spanish file, so the German one is read. Its title line is no block, which
    // leaves the heading and the bullet point.
    EXPECT_EQ(spanish->blocks.size(), 2u);
    EXPECT_EQ(spanish->blocks.front().text, "Neu");
}

TEST_F(WhatsNewTest, ATopLevelFileWinsAndAFileThatIsNotTextGivesNoNotes) {
    write("2.0.de.md", "## Oben\n");
    write("ReleaseNotes/2.0.de.md", "## Im Ordner\n");
    auto notes = WhatsNew::load(WhatsNew::noteURLs(resources), "de");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->blocks.front().text, "Oben");

    // 0xC3 opens a two-byte UTF-8 sequence that 0x28 cannot continue. The top-level file still
    // wins, so the readable one in the folder is not used in its place.
    write("2.0.de.md", "## \xC3\x28 kaputt\n");
    EXPECT_FALSE(WhatsNew::load(WhatsNew::noteURLs(resources), "de"));
    EXPECT_FALSE(WhatsNew::load({}, "de"));
}

TEST_F(WhatsNewTest, PendingUntilTheNewestVersionWasShownAndAgainAfterADowngrade) {
    EXPECT_FALSE(WhatsNew::isPending(WhatsNew::noteURLs(resources), defaults)) << "no notes, nothing pending";

    write("ReleaseNotes/1.2.de.md", "## Neu\n");
    const auto urls = WhatsNew::noteURLs(resources);
    defaults.remove(WhatsNew::shownVersionKey);
    EXPECT_TRUE(WhatsNew::isPending(urls, defaults));

    WhatsNew::recordShown(WhatsNew::load(urls, "de"), urls, defaults);
    EXPECT_EQ(defaults.stringValue(WhatsNew::shownVersionKey), "1.2");
    EXPECT_FALSE(WhatsNew::isPending(urls, defaults));
    // Looks at the newest log entry only, so a message logged after recordShown() would break this
    // check.
    EXPECT_NE(FWLog::recent(1).back().message.find("Was ist neu: gezeigt (Version 1.2)."), std::string::npos);

    // A stored 1.3 is above the shipped 1.2 and the notes are due again: any difference counts,
    // not just a newer version.
    defaults.set(WhatsNew::shownVersionKey, std::string("1.3"));
    EXPECT_TRUE(WhatsNew::isPending(urls, defaults));

    // The stored version stays, yet the call is still logged, with a dash for the version.
    WhatsNew::recordShown(std::nullopt, {}, defaults);
    EXPECT_EQ(defaults.stringValue(WhatsNew::shownVersionKey), "1.3") << "nothing to record without notes";
    EXPECT_NE(FWLog::recent(1).back().message.find("(Version –)"), std::string::npos);
}

}  // namespace
}  // namespace fw
