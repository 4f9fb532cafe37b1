// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <cstdlib>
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

// Exercises the two ways a bug report reaches the disk: writing to a given path, and writing an
// attachment into a folder that a passed function supplies. Both calls return before their outcome
// is known and report it through a callback on the main queue, so each test makes its calls, lets
// VirtualTime::runPending() work them off and looks at the results only then. The attachment test
// steers the choice of folder through environment variables, which ScopedVariable sets and puts
// back, and checks permissions with modeOf.
TEST(BugReport, TheFileIsWrittenOnTheSaveQueueAndItsFailureToldOnTheMainQueue) {
    const fs::path file = Paths::applicationSupport() / "Ferrowave-Diagnose.txt";
    std::vector<std::optional<std::string>> outcomes;
    const auto told = [&](std::optional<std::string> failure) {
        EXPECT_TRUE(DispatchQueue::main().isCurrent());
        outcomes.push_back(std::move(failure));
    };
    BugReport::write(file, "Bericht", told);
    // This path lies below the file that the write before it creates, so no folder can stand there
    // and the write must fail. The order of the two calls matters.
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

// Sets an environment variable for one scope and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<fs::path>& value) : name_(name) {
        // The old value is copied before the variable changes, since the pointer from getenv may
        // not survive that. The name is kept as a bare pointer and must outlive the object, as a
        // literal does.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

unsigned modeOf(const fs::path& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, and a missing path gives 0, which matches neither
    // 0700 nor 0600.
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// The file a mail takes along lies where only the user can reach it, never under a fixed name in the
// shared temporary folder, where another user's file of that name kept it from being written.
TEST(BugReport, TheMailsFileIsTheUsersAloneInAFolderOfTheirOwn) {
    const fs::path shared = Paths::applicationSupport() / "tmp";
    // A folder that is not empty takes the file's name, so a file can neither be opened there nor
    // renamed over it.
    fs::create_directories(shared / "Ferrowave-Diagnose.txt" / "left-by-another-user");
    const fs::path open = Paths::applicationSupport() / "run-open";
    const fs::path session = Paths::applicationSupport() / "run-private";
    fs::create_directories(open);
    fs::create_directories(session);
    fs::permissions(open, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(session, fs::perms::owner_all);

    struct Case {
        const char* what;
        std::optional<fs::path> runtime;
        fs::path expectedUnder;
    };
    const Case cases[] = {
        {"no runtime folder", std::nullopt, shared},
        {"a runtime folder others can enter", open, shared},
        {"the session's runtime folder", session, session},
    };
    const ScopedVariable temporary("TMPDIR", shared);
    for (const Case& c : cases) {
        const ScopedVariable runtime("XDG_RUNTIME_DIR", c.runtime);
        std::optional<fs::path> written;
        bool told = false;
        BugReport::writeAttachment(BugReport::privateFolder, "Bericht", [&](std::optional<fs::path> file) {
            EXPECT_TRUE(DispatchQueue::main().isCurrent());
            told = true;
            written = std::move(file);
        });
        VirtualTime::runPending();
        ASSERT_TRUE(told) << c.what;
        ASSERT_TRUE(written) << c.what;
        EXPECT_EQ(written->filename(), "Ferrowave-Diagnose.txt") << c.what;
        // Two steps up, because the file lies in a private folder of its own directly below the
        // expected one.
        EXPECT_EQ(written->parent_path().parent_path(), c.expectedUnder) << c.what;
        EXPECT_EQ(modeOf(written->parent_path()), 0700u) << c.what;
        EXPECT_EQ(modeOf(*written), 0600u) << c.what;
        EXPECT_EQ(FileIO::readText(*written), "Bericht") << c.what;
    }

    // A folder that cannot be had: nothing is handed to the mail.
    std::optional<fs::path> written = fs::path("unset");
    // The result starts as a path, so a callback that never ran would leave "unset" and fail the
    // check.
    BugReport::writeAttachment([]() -> fs::path { throw FileError("no folder"); }, "Bericht",
                               [&](std::optional<fs::path> file) { written = std::move(file); });
    VirtualTime::runPending();
    EXPECT_EQ(written, std::nullopt);
}

}  // namespace
}  // namespace fw
