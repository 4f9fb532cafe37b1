// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "App/DeviceStore/BugReport.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw {
namespace {

namespace fs = std::filesystem;

TEST(BugReport, TheFileIsWrittenOnTheSaveQueueAndItsFailureToldOnTheMainQueue) {
    const fs::path file = Paths::applicationSupport() / "Ferrowave-Diagnose.txt";
    std::vector<std::optional<std::string>> outcomes;
    const auto told = [&](std::optional<std::string> failure) {
        EXPECT_TRUE(DispatchQueue::main().isCurrent());
        outcomes.push_back(std::move(failure));
    };
    BugReport::write(file, "Bericht", told);
    BugReport::write(file / "unter-einer-datei.txt", "Bericht", told);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(outcomes.empty());

    VirtualTime::runPending();
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0], std::nullopt);
    ASSERT_TRUE(outcomes[1]);
    EXPECT_FALSE(outcomes[1]->empty()) << "the reason in the user's words";
    const auto written = FileIO::read(file);
    ASSERT_TRUE(written);
    EXPECT_EQ(std::string(written->begin(), written->end()), "Bericht");
}

}  // namespace
}  // namespace fw
