// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "UI/SceneKit/Menus/AddMenus.hpp"

namespace fw {
namespace {

AudioProcessInfo process(std::optional<std::string> bundleID, std::string name, bool active = false,
                         std::optional<std::string> owner = std::nullopt,
                         std::optional<std::string> ownerName = std::nullopt) {
    AudioProcessInfo p;
    p.bundleID = std::move(bundleID);
    p.name = std::move(name);
    p.audioActive = active;
    p.ownerBundleID = std::move(owner);
    p.ownerName = std::move(ownerName);
    return p;
}

// A program's helper processes fold into one entry under the program; playing programs come first,
// then by name; programs that are already sources are left out.
TEST(AddMenusTest, ProgramsFoldUnderTheirOwnerAndSortPlayingFirst) {
    using Entry = AddMenus::AppEntry;
    const std::vector<AudioProcessInfo> processes{
        process("com.example.browser", "Browser"),
        process("com.example.browser.helper", "Browser Helper", true, "com.example.browser"),
        process("org.example.zither", "zither"),
        process("org.example.Alpha", "alpha"),
        process(std::nullopt, "kernel task"),
        process("org.example.chat", "Chat Worker"),
        process("org.example.chat", "Chat UI"),
        process("org.example.chat.gpu", "gpu", false, "org.example.chat", "Chat"),
        process("org.example.music", "Musik", true),
    };
    EXPECT_EQ(AddMenus::availableApps(processes, {PatchEndpoint{.uid = "org.example.music"}}),
              (std::vector<Entry>{{"com.example.browser", "Browser", true},
                                  {"org.example.Alpha", "alpha", false},
                                  {"org.example.chat", "Chat", false},
                                  {"org.example.zither", "zither", false}}));
    // Without an owner's name the first process's name stays.
    EXPECT_EQ(AddMenus::availableApps({process("a.b", "First"), process("a.b", "Second")}, {}),
              (std::vector<Entry>{{"a.b", "First", false}}));
}

}  // namespace
}  // namespace fw
