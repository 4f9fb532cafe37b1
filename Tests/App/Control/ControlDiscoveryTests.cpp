// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "App/Control/Support/ControlServerTestSupport.hpp"
#include "Foundation/FileIO.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using testing::Contains;
using testing::HasSubstr;

// Checks when the control server's discovery file is written, kept and taken away, and which
// rights its folder ends up with. Each test first spoils one thing (the folder's mode, the room on
// disk, the file's path or the port), lets a server write its file, and then reads the mode, the
// text or the log. FullDisk has to be scoped tightly, because while it lives the test's own writes
// fail as well.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

/// While it lives, no file of this process can grow: every write fails as on a full disk.
class FullDisk {
public:
    FullDisk() {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // Growing a file past the limit raises SIGXFSZ, which ends the process by default;
        // ignored, it lets the write return an error instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit drops to 0. The hard limit stays, so the destructor may raise the
        // soft one again without privileges.
        const rlimit none{0, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // The limit goes back before the signal handler, so no write meets the zero limit with the
    // default action in force.
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

using DiscoveryFile = test::ControlServerTest;

TEST_F(DiscoveryFile, TheFolderOnlyEverLosesRights) {
    const auto folder = ControlServer::discoveryURL().parent_path();
    // The result is the old mode masked with 0700: 0755 becomes 0700, but 0555 becomes 0500, as
    // the owner's missing write right is not added.
    const struct {
        unsigned before, after;
    } cases[] = {{0755, 0700}, {0750, 0700}, {0700, 0700}, {0555, 0500}, {0500, 0500}};
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(folder.c_str(), c.before), 0);
        server().writeDiscovery();
        EXPECT_EQ(modeOf(folder), c.after) << std::oct << c.before;
    }
    ::chmod(folder.c_str(), 0700);
}

TEST_F(DiscoveryFile, AFileThatCannotBeWrittenIsNotLeftNamingAnotherPortOrToken) {
    const auto file = ControlServer::discoveryURL();
    const std::string earlierRun = R"({"apiVersion":1,"port":9,"token":"earlier"})";
    {  // Left by an earlier run: taken away.
        FileIO::writeAtomically(file, earlierRun, 0600);
        // Cleared after the setup, so the messages checked below come from the failed write alone.
        log.clear();
        {
            FullDisk full;
            server().writeDiscovery();
        }
        EXPECT_FALSE(std::filesystem::exists(file));
        const auto messages = log.messages(FWLog::Category::server);
        EXPECT_THAT(messages, Contains(HasSubstr("ControlServer-Discovery konnte nicht geschrieben werden: ")));
        EXPECT_THAT(messages, Contains(HasSubstr("ControlServer-Discovery entfernt: ")));
    }
    {  // Already this run's port and token: kept.
        // Written with room on disk, so the file already names this server when the next write
        // fails.
        server().writeDiscovery();
        const auto current = FileIO::readText(file);
        ASSERT_THAT(current.value_or(""), HasSubstr(server().token()));
        {
            FullDisk full;
            server().writeDiscovery();
        }
        EXPECT_EQ(FileIO::readText(file), current);
    }
    {  // Cannot be taken away either: the log says it stays.
        std::filesystem::remove(file);
        // A directory with something in it can neither be replaced by a file nor removed by a
        // plain remove.
        std::filesystem::create_directories(file / "inside");
        log.clear();
        server().writeDiscovery();
        EXPECT_THAT(log.messages(FWLog::Category::server),
                    Contains(HasSubstr("ControlServer-Discovery nicht entfernbar: ")));
    }
}

TEST_F(DiscoveryFile, AServerThatNeverListensTakesItsFileAwayWhenItGivesUp) {
    options.listen = true;
    options.port = 0;
    server();
    VirtualTime::runPending();
    ControlServer::Options taken = options;
    taken.port = server().listeningPort().value();

    ControlServer second(*devices, taken);
    // The second server publishes its token on construction, before it has tried to bind, and so
    // overwrites the first server's file.
    EXPECT_THAT(FileIO::readText(ControlServer::discoveryURL()).value_or(""), HasSubstr(second.token()));
    VirtualTime::runPending();
    // Twelve seconds outlast the bind attempts, which come a second apart.
    for (int i = 0; i < 12; ++i) VirtualTime::advance(1s);
    ASSERT_FALSE(second.listeningPort());
    EXPECT_FALSE(std::filesystem::exists(ControlServer::discoveryURL()));
}

}  // namespace
}  // namespace fw
