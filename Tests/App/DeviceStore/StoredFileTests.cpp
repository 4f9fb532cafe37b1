// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <filesystem>

#include "App/DeviceStore/StoredFile.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/SaveHealth.hpp"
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

}  // namespace
}  // namespace fw
