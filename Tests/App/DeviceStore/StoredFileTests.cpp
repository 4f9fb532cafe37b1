// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "App/DeviceStore/StoredFile.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/SaveHealth.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::Key;

class StoredFileTest : public ::testing::Test {
protected:
    StoredFileTest() { SaveHealth::shared().reset(); }

    /// A save for later of `names`, checking that it is encoded on the save queue.
    void saveLater(std::vector<std::string> names) {
        file.writeLater([names = std::move(names)] {
            EXPECT_TRUE(StoredFile::saveQueue().isCurrent());
            return Json(names);
        });
    }
    std::optional<std::string> onDisk() const { return FileIO::readText(file.url()); }

    StoredFile file{"devices.json"};
};

TEST_F(StoredFileTest, ASaveForLaterWritesTheDataAsTakenOnTheSaveQueueAndTellsTheMainQueueTheTruth) {
    std::vector<std::string> names{"Podcast"};
    saveLater(names);
    names.push_back("Stream");  // after the call: not part of that save
    EXPECT_EQ(onDisk(), std::nullopt);
    VirtualTime::runPending();
    EXPECT_EQ(onDisk(), R"(["Podcast"])");
    EXPECT_TRUE(SaveHealth::shared().healthy());

    // A folder in the file's place: the queue's failure reaches SaveHealth, and the next success clears it.
    std::filesystem::remove(file.url());
    std::filesystem::create_directories(file.url() / "inside");
    saveLater(names);
    VirtualTime::runPending();
    EXPECT_THAT(SaveHealth::shared().failures(), ElementsAre(Key("devices.json")));
    std::filesystem::remove_all(file.url());
    saveLater(names);
    VirtualTime::runPending();
    EXPECT_TRUE(SaveHealth::shared().healthy());
    EXPECT_EQ(onDisk(), R"(["Podcast","Stream"])");
}

TEST_F(StoredFileTest, AnImmediateWriteAtQuitIsNotOverwrittenByAnOlderSaveStillQueued) {
    saveLater({"older"});
    EXPECT_TRUE(file.write(Json(std::vector<std::string>{"at quit"})));
    EXPECT_EQ(onDisk(), R"(["at quit"])");
    VirtualTime::runPending();
    EXPECT_EQ(onDisk(), R"(["at quit"])");
    EXPECT_TRUE(SaveHealth::shared().healthy());
}

TEST_F(StoredFileTest, WhatIsHeldIsWrittenAtTheEndUnlessASaveAskedLaterReachedTheDisk) {
    const auto held = [&](std::string name) { file.hold([name] { return Json(std::vector<std::string>{name}); }); };
    const auto end = [] {
        SaveQueue::finishPending();
        VirtualTime::runPending();
    };
    held("held");
    VirtualTime::runPending();
    EXPECT_EQ(onDisk(), std::nullopt) << "written only at the end";
    end();
    EXPECT_EQ(onDisk(), R"(["held"])");
    end();
    EXPECT_EQ(onDisk(), R"(["held"])") << "once";

    // A save asked before the hold is written first; the hold after it, at the end.
    saveLater({"queued"});
    held("newer");
    end();
    EXPECT_EQ(onDisk(), R"(["newer"])");
    // A save asked after the hold takes its place, queued or at once.
    held("older");
    saveLater({"queued later"});
    end();
    EXPECT_EQ(onDisk(), R"(["queued later"])");
    held("older");
    EXPECT_TRUE(file.write(Json(std::vector<std::string>{"at quit"})));
    end();
    EXPECT_EQ(onDisk(), R"(["at quit"])");
    // Let go of, it is not written.
    held("dropped");
    file.dropHeld();
    end();
    EXPECT_EQ(onDisk(), R"(["at quit"])");
    EXPECT_TRUE(SaveHealth::shared().healthy());
}

// A copy set aside appears whole or not at all: a disk that fills up halfway (here: a limit on the size
// of files this process writes) leaves no half copy under the name, and the file is kept instead.
TEST_F(StoredFileTest, ACopyThatCannotBeSetAsideWholeLeavesNothingAndTheFileIsKept) {
    const std::string damaged(64 * 1024, 'x');
    FileIO::writeAtomically(file.url(), damaged);
    const std::vector<std::uint8_t> bytes(damaged.begin(), damaged.end());

    rlimit previous{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto aside = file.setAside(bytes, "kaputt");
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(aside, std::nullopt);
    EXPECT_TRUE(file.isKept());
    EXPECT_THAT(SaveHealth::shared().failures(), ElementsAre(Key("devices.json")));
    std::vector<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(file.url().parent_path()))
        if (entry.path().filename().string().starts_with("devices.json"))
            beside.push_back(entry.path().filename().string());
    EXPECT_THAT(beside, ElementsAre("devices.json"));
    EXPECT_EQ(onDisk(), damaged);

    // Room again: the copy is made, once per name.
    const auto copy = StoredFile("devices.json").setAside(bytes, "kaputt");
    ASSERT_TRUE(copy);
    EXPECT_EQ(FileIO::readText(file.url().parent_path() / *copy), damaged);
}

}  // namespace
}  // namespace fw
