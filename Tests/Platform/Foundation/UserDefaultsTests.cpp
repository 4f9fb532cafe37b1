// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <filesystem>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

class UserDefaultsTest : public ::testing::Test {
protected:
    std::filesystem::path file = test::testHome() / "config" / "defaults.json";
};

TEST_F(UserDefaultsTest, ReadsAreTypedAndAWrongTypeReadsAsAbsent) {
    UserDefaults defaults(file);
    defaults.set("flag", true);
    defaults.set("count", 3);
    defaults.set("ratio", 0.25);
    defaults.set("name", "Chat Clean");
    defaults.set("blob", PlistData{1, 2, 3});
    defaults.set("ids", PlistArray{"a", "b"});
    defaults.set("mixed", PlistArray{"a", 1});

    EXPECT_EQ(defaults.boolValue("flag"), true);
    EXPECT_EQ(defaults.integerValue("count"), 3);
    EXPECT_EQ(defaults.doubleValue("ratio"), 0.25);
    EXPECT_EQ(defaults.doubleValue("count"), 3.0);  // an integer reads as a double
    EXPECT_EQ(defaults.stringValue("name"), "Chat Clean");
    EXPECT_THAT(defaults.dataValue("blob"), Optional(ElementsAre(1, 2, 3)));
    EXPECT_THAT(defaults.stringArrayValue("ids"), Optional(ElementsAre("a", "b")));

    EXPECT_EQ(defaults.boolValue("count"), std::nullopt);
    EXPECT_EQ(defaults.integerValue("flag"), std::nullopt);
    EXPECT_EQ(defaults.integerValue("ratio"), std::nullopt);
    EXPECT_EQ(defaults.stringValue("blob"), std::nullopt);
    EXPECT_EQ(defaults.stringArrayValue("mixed"), std::nullopt);
    EXPECT_EQ(defaults.arrayValue("name"), std::nullopt);
    EXPECT_EQ(defaults.boolValue("missing"), std::nullopt);
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerOnlyForKeysWithoutAValueAndAreNotStored) {
    UserDefaults defaults(file);
    defaults.registerDefaults({{"ioBufferFrames", 256}, {"feedbackSoundsEnabled", true}});
    defaults.set("ioBufferFrames", 1024);

    EXPECT_EQ(defaults.integerValue("ioBufferFrames"), 1024);
    EXPECT_EQ(defaults.boolValue("feedbackSoundsEnabled"), true);
    defaults.remove("ioBufferFrames");
    EXPECT_EQ(defaults.integerValue("ioBufferFrames"), 256);

    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.integerValue("ioBufferFrames"), std::nullopt);
}

TEST_F(UserDefaultsTest, EveryTypeSurvivesARestart) {
    const PlistDictionary nested{{"devices", PlistArray{PlistDictionary{{"uid", "FW-1"}, {"name", "Podcast"}}}}};
    {
        UserDefaults defaults(file);
        defaults.set("flag", false);
        defaults.set("count", -7);
        defaults.set("whole", 2.0);
        defaults.set("blob", PlistData{0, 255});
        defaults.set("nested", nested);
    }
    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.boolValue("flag"), false);
    EXPECT_EQ(reloaded.integerValue("count"), -7);
    EXPECT_EQ(reloaded.object("whole"), PlistValue(2.0));  // stays a double, not an integer
    EXPECT_EQ(reloaded.object("blob"), PlistValue(PlistData{0, 255}));
    EXPECT_EQ(reloaded.dictionaryValue("nested"), nested);
}

TEST_F(UserDefaultsTest, ACorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    FileIO::writeAtomically(file, std::string_view("{\"flag\": tru"));
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.boolValue("flag"), std::nullopt);

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(FileIO::readText(aside[0]), "{\"flag\": tru");

    defaults.set("flag", true);
    EXPECT_EQ(UserDefaults(file).boolValue("flag"), true);
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsKeptAndNeverWrittenOver) {
    // A folder where the file should be: opening works, reading fails.
    std::filesystem::create_directories(file / "inside");
    EXPECT_EQ(FileIO::readText(file), std::nullopt);

    UserDefaults defaults(file);
    EXPECT_EQ(defaults.boolValue("flag"), std::nullopt);
    defaults.set("flag", true);
    EXPECT_EQ(defaults.boolValue("flag"), true);
    defaults.removeAll();

    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path(), file) << "nothing is set aside or written beside it";
}

TEST_F(UserDefaultsTest, ObserversHearRealChangesOnTheMainQueueUntilReleased) {
    UserDefaults defaults(file);
    int calls = 0;
    bool onMain = false;
    Subscription subscription = defaults.observe("gainTaperLinear", [&] {
        ++calls;
        onMain = DispatchQueue::main().isCurrent();
    });

    defaults.set("gainTaperLinear", true);
    EXPECT_EQ(calls, 0);  // delivered by the main queue, not inside set()
    VirtualTime::runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);

    defaults.set("gainTaperLinear", true);  // unchanged
    defaults.set("otherKey", 1);
    VirtualTime::runPending();
    EXPECT_EQ(calls, 1);

    defaults.remove("gainTaperLinear");
    subscription.reset();  // released before delivery: never called
    VirtualTime::runPending();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace fw
