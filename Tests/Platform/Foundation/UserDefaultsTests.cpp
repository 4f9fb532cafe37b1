// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <filesystem>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/LogBackend.hpp"
#include "Foundation/SaveHealth.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;

// Each test builds its own stores on the fixture's file. A second UserDefaults on the same path
// stands for a restart, since it sees only what has reached the disk.
class UserDefaultsTest : public ::testing::Test {
protected:
    // SaveHealth is one object for the whole process, so a failure left by an earlier test has to
    // be cleared first.
    UserDefaultsTest() {
        SaveHealth::shared().reset();
        // The sink holds this fixture's pointer and keeps only the message text, which the tests
        // count and search.
        LogBackend::setSink([this](std::string_view, std::string_view, LogBackend::Type, std::string_view message) {
            log.emplace_back(message);
        });
    }
    // Must run before log is destroyed, or a later message would be written into a fixture that is
    // gone.
    ~UserDefaultsTest() override { LogBackend::setSink({}); }

    /// The files beside the settings file whose names start with "defaults.json.corrupt-".
    std::vector<std::filesystem::path> setAside() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
            if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) found.push_back(entry.path());
        return found;
    }

    // Not const, because one test swaps in a longer name before it opens its store.
    std::filesystem::path file = test::testHome() / "config" / "defaults.json";
    std::vector<std::string> log;
};

TEST_F(UserDefaultsTest, ReadsAreTypedAndAWrongTypeReadsAsAbsent) {
    UserDefaults defaults(file);
    defaults.set("flag", true);
    defaults.set("count", 3);
    defaults.set("ratio", 0.25);
    defaults.set("name", "Chat Clean");
    defaults.set("blob", PlistData{1, 2, 3});
    defaults.set("ids", PlistArray{"a", "b"});
    // One element that is not a string makes the whole array read as absent as a string array; the
    // strings in it are not picked out.
    defaults.set("mixed", PlistArray{"a", 1});

    EXPECT_EQ(defaults.boolValue("flag"), true);
    EXPECT_EQ(defaults.integerValue("count"), 3);
    EXPECT_EQ(defaults.doubleValue("ratio"), 0.25);
    EXPECT_EQ(defaults.doubleValue("count"), 3.0);  // an integer reads as a double
    EXPECT_EQ(defaults.stringValue("name"), "Chat Clean");
    EXPECT_THAT(defaults.dataValue("blob"), Optional(ElementsAre(1, 2, 3)));
    EXPECT_THAT(defaults.stringArrayValue("ids"), Optional(ElementsAre("a", "b")));

    // Only the step from integer to double is converted. A bool is no integer, an integer is no
    // bool, and 0.25 is not rounded to one.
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
    // The registered 256 lies beneath the stored value: reads give 1024 while it is set and 256
    // again once it is removed.
    defaults.registerDefaults({{"ioBufferFrames", 256}, {"feedbackSoundsEnabled", true}});
    defaults.set("ioBufferFrames", 1024);

    EXPECT_EQ(defaults.integerValue("ioBufferFrames"), 1024);
    EXPECT_EQ(defaults.boolValue("feedbackSoundsEnabled"), true);
    defaults.remove("ioBufferFrames");
    EXPECT_EQ(defaults.integerValue("ioBufferFrames"), 256);

    // Registers nothing itself, so an answer here could come only from the file.
    UserDefaults reloaded(file);
    EXPECT_EQ(reloaded.integerValue("ioBufferFrames"), std::nullopt);
}

TEST_F(UserDefaultsTest, EveryTypeSurvivesARestart) {
    const PlistDictionary nested{{"devices", PlistArray{PlistDictionary{{"uid", "FW-1"}, {"name", "Podcast"}}}}};
    {
        // The block ends the store before the file is read again; its end writes the pending
        // changes without a flush or any time passing.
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

TEST_F(UserDefaultsTest, ChangesAreReadAtOnceAndWrittenTogetherAfterTheDelayAtAFlushOrAtTheEnd) {
    using std::chrono::milliseconds;
    {
        UserDefaults defaults(file);
        // Virtual time stands still during the loop, so all 101 changes fall within one delay, and
        // each read is answered from memory.
        for (int step = 0; step <= 100; ++step) {
            defaults.set("gap", step);
            EXPECT_EQ(defaults.integerValue("gap"), step);
        }
        // The drag writes nothing while it lasts, then once with the last value.
        VirtualTime::advance(UserDefaults::writeDelay - milliseconds(1));
        // One millisecond short of the delay there is still no file; the next millisecond brings
        // it.
        EXPECT_FALSE(std::filesystem::exists(file));
        VirtualTime::advance(milliseconds(1));
        // A fresh store reads the disk, whereas asking defaults would only show its memory.
        EXPECT_EQ(UserDefaults(file).integerValue("gap"), 100);

        defaults.set("gap", 7);
        // Writes at once, with no virtual time passing.
        defaults.flush();
        EXPECT_EQ(UserDefaults(file).integerValue("gap"), 7);
        VirtualTime::advance(UserDefaults::writeDelay);
        EXPECT_TRUE(SaveHealth::shared().healthy());

        // Left pending on purpose: the store's end has to write it. Removing a key that was never
        // set must not cancel that write.
        defaults.set("gap", 8);
        defaults.remove("zoom");
    }
    EXPECT_EQ(UserDefaults(file).integerValue("gap"), 8);
}

TEST_F(UserDefaultsTest, ACorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    FileIO::writeAtomically(file, std::string_view("{\"flag\": tru"));
    UserDefaults defaults(file);
    EXPECT_EQ(defaults.boolValue("flag"), std::nullopt);

    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        if (entry.path().filename().string().starts_with("defaults.json.corrupt-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    // The text is kept exactly as found, so the settings can still be recovered by hand.
    EXPECT_EQ(FileIO::readText(aside[0]), "{\"flag\": tru");

    // Once the damaged file is out of the way the store writes normally again, unlike the case of
    // a file that cannot be read.
    defaults.set("flag", true);
    defaults.flush();
    EXPECT_EQ(UserDefaults(file).boolValue("flag"), true);
}

TEST_F(UserDefaultsTest, AFileThatCannotBeReadIsKeptAndNeverWrittenOver) {
    // A folder where the file should be: opening works, reading fails.
    std::filesystem::create_directories(file / "inside");
    // Confirms the setup: the path exists but gives no text, which is a different case from a file
    // with damaged text.
    EXPECT_EQ(FileIO::readText(file), std::nullopt);

    UserDefaults defaults(file);
    EXPECT_EQ(defaults.boolValue("flag"), std::nullopt);
    defaults.set("flag", true);
    EXPECT_EQ(defaults.boolValue("flag"), true);
    // Even clearing the store must leave the disk alone, since what the unreadable file holds is
    // unknown.
    defaults.removeAll();

    EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path(), file) << "nothing is set aside or written beside it";
}

// The uninstall removes the file; what is set afterwards, before the program ends, must not bring it back.
TEST_F(UserDefaultsTest, AfterWritingStoppedNothingBringsTheRemovedFileBack) {
    UserDefaults defaults(file);
    defaults.set("flag", true);
    defaults.flush();
    // Without this check the test would also pass if no file had ever been written.
    ASSERT_TRUE(std::filesystem::exists(file));
    defaults.stopWriting();
    // Removes the file although writing has already stopped, so stopWriting holds back saves but
    // not this removal.
    defaults.removeAll();
    defaults.set("geometry", std::string("0,0,800,600"));
    // Tries both ways to the disk: whatever is waiting in the queue, then an explicit flush.
    VirtualTime::runPending();
    defaults.flush();
    EXPECT_FALSE(std::filesystem::exists(file));
    // The store goes on answering from memory after writing has stopped.
    EXPECT_EQ(defaults.stringValue("geometry"), "0,0,800,600");
}

TEST_F(UserDefaultsTest, EveryDamagedFileStartsEmptyIsSetAsideOrKeptAndIsToldSo) {
    namespace fs = std::filesystem;
    // 100,000 levels of nesting, enough to exhaust the stack of a parser that recurses without a
    // depth limit.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    const struct {
        const char* label;
        std::optional<std::string> text;  // none: made by `make`
        // True where the file cannot be read at all: it stays in place and nothing is saved. False
        // where its text was read but is no valid settings object: it is set aside and saving goes
        // on.
        bool kept;
    } cases[] = {
        {"truncated", R"({"flag": true, "count": 3)", false},
        {"empty", "", false},
        {"garbage", "\x89PNG\r\n\x1a\n", false},
        {"wrong shape", R"([{"flag": true}])", false},
        {"too deep", deep, false},
        {"deep inside", R"({"flag": true, "x": )" + deep + "}", false},
        {"NUL byte", std::string(R"({"flag": true})") + '\0' + R"({"count": 3})", false},
        {"a folder", std::nullopt, true},
        {"unreadable", std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The previous case's store has already ended with its loop pass, so it cannot write into
        // the folder made anew here.
        fs::remove_all(file.parent_path());
        fs::create_directories(file.parent_path());
        SaveHealth::shared().reset();
        log.clear();
        if (c.text) {
            FileIO::writeAtomically(file, *c.text);
        } else if (std::string_view(c.label) == "a folder") {
            fs::create_directories(file / "inside");
        } else {
            fs::create_symlink(file.filename(), file);  // a link to itself: opening fails (ELOOP), even for root
        }

        UserDefaults defaults(file);
        EXPECT_EQ(defaults.boolValue("flag"), std::nullopt);
        // Loading happens in the constructor, and each damaged file gives exactly one message,
        // before anything is set.
        ASSERT_EQ(log.size(), 1u);
        defaults.set("flag", true);
        // Gives a save the time it needs, so the kept cases show that it was refused and not
        // merely still pending.
        VirtualTime::advance(UserDefaults::writeDelay);
        if (c.kept) {
            EXPECT_THAT(log[0], HasSubstr("bis zum nächsten Start wird nichts gesichert"));
            EXPECT_THAT(setAside(), IsEmpty());
            // symlink_status looks at the link itself; following a link that leads to itself would
            // fail.
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(file)) || fs::is_symlink(fs::symlink_status(file)));
            // The refused save is recorded under the file's name, so the user can be told that the
            // changes will not last.
            EXPECT_THAT(SaveHealth::shared().failures(),
                        ElementsAre(std::pair<const std::string, std::string>(
                            "defaults.json",
                            "Nicht gespeichert: Die Datei war beim Start nicht lesbar und bleibt bis zum nächsten "
                            "Start unverändert")));
        } else {
            EXPECT_THAT(log[0], HasSubstr("Einstellungen unlesbar ("));
            EXPECT_THAT(log[0], HasSubstr("beiseitegelegt als"));
            ASSERT_EQ(setAside().size(), 1u);
            // Compared with the text of the case, including the empty file and the one with a NUL
            // byte in the middle.
            EXPECT_EQ(FileIO::readText(setAside()[0]), c.text);
            EXPECT_EQ(UserDefaults(file).boolValue("flag"), true);
            EXPECT_TRUE(SaveHealth::shared().healthy());
        }
    }
}

TEST_F(UserDefaultsTest, ADamagedFileThatCannotBeSetAsideIsKeptAndTheLogSaysSo) {
    // A name so long that the one it would be set aside under is longer than a name may be.
    file = file.parent_path() / (std::string(232, 'd') + ".json");
    // The name has 232 + 5 = 237 characters. Adding ".corrupt-" makes 246, which leaves 9 of the
    // usual 255 for the rest of the name.
    FileIO::writeAtomically(file, std::string_view("{\"flag\": tru"));

    UserDefaults defaults(file);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr("fehlgeschlagen"));
    EXPECT_THAT(log[0], Not(HasSubstr("beiseitegelegt")));
    // A change and a removal of everything both have to leave the damaged text in place, as it is
    // the only copy.
    defaults.set("flag", true);
    defaults.removeAll();
    VirtualTime::runPending();
    EXPECT_EQ(FileIO::readText(file), "{\"flag\": tru");
    EXPECT_FALSE(SaveHealth::shared().healthy());
}

TEST_F(UserDefaultsTest, AFailedSaveIsToldUntilOneSucceedsAndOldLeftoversGoAtTheStart) {
    namespace fs = std::filesystem;
    const auto leftover = file.parent_path() / "defaults.json.tmp-Ab12Cd";
    FileIO::writeAtomically(leftover, std::string_view("{"));
    // Made an hour old, so that it counts as left by an earlier run. It has to be there before the
    // store is built, because the constructor does the clearing.
    fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
    UserDefaults defaults(file);
    EXPECT_FALSE(fs::exists(leftover));

    // A folder in the file's place: the new file cannot be renamed over it.
    fs::create_directories(file / "inside");
    defaults.set("flag", true);
    VirtualTime::advance(UserDefaults::writeDelay);
    EXPECT_THAT(SaveHealth::shared().failures(),
                ElementsAre(std::pair<const std::string, std::string>(
                    "defaults.json", "Speichern fehlgeschlagen: Ein Ordner steht an Stelle der Datei")));
    // A failed save does not undo the change in memory.
    EXPECT_EQ(defaults.boolValue("flag"), true);

    fs::remove_all(file);
    // A further change starts the next save. It writes the whole store, so the flag from the
    // failed save reaches the disk as well.
    defaults.set("count", 2);
    VirtualTime::advance(UserDefaults::writeDelay);
    EXPECT_TRUE(SaveHealth::shared().healthy());
    EXPECT_EQ(UserDefaults(file).boolValue("flag"), true);
}

TEST_F(UserDefaultsTest, ObserversHearRealChangesOnTheMainQueueUntilReleased) {
    UserDefaults defaults(file);
    int calls = 0;
    bool onMain = false;
    // The subscription must be kept, as it is what holds the observer; the callback uses calls and
    // onMain, which outlive it here.
    Subscription subscription = defaults.observe("gainTaperLinear", [&] {
        ++calls;
        onMain = DispatchQueue::main().isCurrent();
    });

    defaults.set("gainTaperLinear", true);
    EXPECT_EQ(calls, 0);  // delivered by the main queue, not inside set()
    VirtualTime::runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);

    // Setting the value it already has queues no call, and neither does a change to another key.
    defaults.set("gainTaperLinear", true);  // unchanged
    defaults.set("otherKey", 1);
    VirtualTime::runPending();
    EXPECT_EQ(calls, 1);

    // Removing the key is a real change and would be delivered, but the subscription is gone
    // before the queue runs, so the count stays at 1.
    defaults.remove("gainTaperLinear");
    subscription.reset();  // released before delivery: never called
    VirtualTime::runPending();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace fw
