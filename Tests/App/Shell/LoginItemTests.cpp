// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/Shell/LoginItem.hpp"
#include "Foundation/FileIO.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

// Tests the desktop file through which the program starts at login: writing and removing it,
// quoting the program's path, reading its status and renewing an outdated one. The tests look at
// the file on disk and also write it themselves, and LoginItem has to go by what it finds there.
// This function only builds the path and creates no folder, which lets one test put a plain file
// in its place.
std::filesystem::path folder() { return test::testHome() / "autostart"; }

TEST(LoginItem, RegisteringWritesAnEntryThatRunsThisProgramAndUnregisteringRemovesIt) {
    LoginItem item(folder(), "/opt/Ferrowave/bin/ferrowave");
    EXPECT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.registerItem());
    EXPECT_TRUE(item.isEnabled());
    const auto text = FileIO::readText(folder() / LoginItem::entryName);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // Started in the tray; passed over once the program is gone.
    EXPECT_NE(text->find("\nExec=\"/opt/Ferrowave/bin/ferrowave\" --autostart\n"), std::string::npos);
    // The line breaks around the text pin down a whole line; "Exec=" alone would also be found
    // inside "TryExec=". This value is the bare path, without quotes or arguments.
    EXPECT_NE(text->find("\nTryExec=/opt/Ferrowave/bin/ferrowave\n"), std::string::npos);

    EXPECT_TRUE(item.unregisterItem());
    EXPECT_FALSE(item.isEnabled());
    EXPECT_FALSE(std::filesystem::exists(folder() / LoginItem::entryName));
    EXPECT_TRUE(item.unregisterItem()) << "nothing left to remove is success";
}

// The desktop unquotes and unescapes the value; each of these characters would otherwise end the
// argument, start a substitution or a field code.
TEST(LoginItem, TheProgramPathReachesTheDesktopExactly) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // Two layers of escaping add up. Quoting puts a backslash before a quote, backtick, dollar
    // sign or backslash, then the string value doubles each backslash: `"` becomes `\"` and then
    // `\\"`, and a single backslash ends up as four. A percent sign is doubled instead, as it
    // would start a field code.
    const Case cases[] = {
        {"/usr/bin/ferrowave", R"("/usr/bin/ferrowave")"},
        {"/home/a b/ferrowave", R"("/home/a b/ferrowave")"},
        {R"(/x/"q"/f)", R"("/x/\\"q\\"/f")"},
        {"/x/$HOME/`id`/f", R"("/x/\\$HOME/\\`id\\`/f")"},
        {R"(/x/back\slash/f)", R"("/x/back\\\\slash/f")"},
        {"/x/100%/f", R"("/x/100%%/f")"},
    };
    for (const Case& c : cases) EXPECT_EQ(LoginItem::execValue(c.path), c.exec) << c.path;
    EXPECT_EQ(LoginItem::execValue("/x/line\nbreak"), std::nullopt);
}

TEST(LoginItem, TheStatusFollowsWhatTheDesktopWouldDoWithTheEntry) {
    struct Case {
        const char* what;
        const char* text;
        bool enabled;
    };
    // Spaces around the equals sign do not hide a key, and a key counts only in the [Desktop
    // Entry] group.
    const Case cases[] = {
        {"plain", "[Desktop Entry]\nType=Application\nExec=f\n", true},
        {"hidden", "[Desktop Entry]\nExec=f\nHidden=true\n", false},
        {"switched off in GNOME", "[Desktop Entry]\nExec=f\nX-GNOME-Autostart-enabled = false\n", false},
        {"hidden only in another group", "[Desktop Entry]\nExec=f\n[Desktop Action x]\nHidden=true\n", true},
    };
    // One item serves all rows, so the status has to be read from the file on each call.
    LoginItem item(folder(), "/usr/bin/ferrowave");
    for (const Case& c : cases) {
        FileIO::writeAtomically(folder() / LoginItem::entryName, std::string_view(c.text));
        EXPECT_EQ(item.isEnabled(), c.enabled) << c.what;
    }
}

// An older version's entry started the window and outlived the program; the start writes it anew.
TEST(LoginItem, AnOutdatedEnabledEntryIsWrittenAnewAndADisabledOneStays) {
    LoginItem item(folder(), "/usr/bin/ferrowave");
    const auto entry = folder() / LoginItem::entryName;
    EXPECT_TRUE(item.refresh());
    EXPECT_FALSE(std::filesystem::exists(entry)) << "no entry: the user did not ask for one";

    // This entry lacks --autostart, so it differs from the current text and is replaced in full.
    FileIO::writeAtomically(entry, std::string_view("[Desktop Entry]\nType=Application\nExec=\"/usr/bin/ferrowave\"\n"));
    EXPECT_TRUE(item.refresh());
    EXPECT_EQ(FileIO::readText(entry), LoginItem::entryText("/usr/bin/ferrowave"));

    // Just as outdated, but switched off by the user; writing it anew would turn it on again.
    const std::string_view off = "[Desktop Entry]\nExec=\"/usr/bin/ferrowave\"\nX-GNOME-Autostart-enabled=false\n";
    FileIO::writeAtomically(entry, off);
    EXPECT_TRUE(item.refresh());
    EXPECT_EQ(FileIO::readText(entry), std::string(off));
}

TEST(LoginItem, AnEntryThatCannotBeWrittenIsReportedAndLeavesNothing) {
    FileIO::writeAtomically(folder(), std::string_view("a file where the folder should be"));
    EXPECT_FALSE(LoginItem(folder(), "/usr/bin/ferrowave").registerItem());
    EXPECT_FALSE(LoginItem(folder(), "/usr/bin/ferrowave").isEnabled());

    // Uses another folder, since a file now blocks the first one; here it is the line break in the
    // program's path that makes registering fail.
    LoginItem unquotable(test::testHome() / "other", "/x/line\nbreak");
    EXPECT_FALSE(unquotable.registerItem());
    EXPECT_FALSE(std::filesystem::exists(unquotable.entryPath()));
}

}  // namespace
}  // namespace fw
