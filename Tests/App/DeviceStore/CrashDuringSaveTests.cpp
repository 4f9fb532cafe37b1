// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fcntl.h>
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <set>

#include "App/DeviceStore/Scenario.hpp"
#include "App/PatchModel/PatchConfig.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Paths.hpp"
#include "Support/RandomRuns.hpp"

// Lets a separate save-loop program write its files, kills it with SIGKILL at a random moment and
// checks that what is left on disk still decodes. The helper counts rounds by the lines the child
// prints into a pipe, so each kill lands some time after a reported round. The test then reads the
// folders that Paths names, so parent and child must agree on them; the child gets the parent's
// environment unchanged.
extern char** environ;

namespace fw {
namespace {

namespace fs = std::filesystem;

/// Starts the save loop in the test's data folder, waits until it has finished `rounds` rounds and
/// kills it with SIGKILL wherever it then is.
void killSaveLoopAfter(int rounds) {
    int out[2];
    // O_CLOEXEC keeps both raw pipe ends out of the child; the dup2 copy on its stdout lacks that
    // flag and survives the exec.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char program[] = FW_SAVE_LOOP;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    // The parent must drop its own write end too: while that stays open, a child that ends early
    // would cause no end of file and fgets would block for good.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ASSERT_EQ(spawned, 0);
    FILE* lines = ::fdopen(out[0], "r");
    char line[64];
    int finished = 0;
    while (finished < rounds && std::fgets(line, sizeof line, lines)) ++finished;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::fclose(lines);
    // Checked only after the kill, reap and close, so a failure here leaves no process or stream
    // behind.
    ASSERT_EQ(finished, rounds) << "the save loop ended by itself";
    ASSERT_TRUE(WIFSIGNALED(status));
}

template <typename T>
T decoded(const fs::path& file) {
    const auto text = FileIO::readText(file);
    if (!text) throw DecodingError(file.filename().string(), "missing");
    return JsonCoding::decode<T>(JsonCoding::parseBounded(*text));
}

TEST(CrashDuringSave, EveryStoredFileStillDecodesAfterAKillAtARandomPoint) {
    const unsigned seed = test::randomSeed(std::random_device()());
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Both bounds are inclusive; with at least 1, a round has been reported before the kill.
    std::uniform_int_distribution<int> rounds(1, 40);
    const fs::path data = Paths::applicationSupport();
    // Nothing is cleared between kills, so each loop starts on the files the last one left.
    for (int kill = 0; kill < 12; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        killSaveLoopAfter(rounds(random));
        try {
            // Each file holds one whole save: every element from the same round.
            const auto patches = decoded<std::vector<PatchConfig>>(data / "devices.json");
            ASSERT_FALSE(patches.empty());
            for (const auto& patch : patches) EXPECT_EQ(patch.name, patches.front().name);
            const auto scenarios = decoded<std::vector<Scenario>>(data / "scenarios.json");
            ASSERT_FALSE(scenarios.empty());
            for (const auto& scenario : scenarios) EXPECT_EQ(scenario.name, scenarios.front().name);
            const auto settings =
                JsonCoding::parseBounded(FileIO::readText(Paths::configuration() / "defaults.json").value());
            EXPECT_TRUE(settings.at("round").is_number_integer());
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        // A start removes what the killed run left: at most the one write under way remains per file.
        std::multiset<std::string> leftovers;
        // A name such as devices.json.tmp-X counts as devices.json; the multiset keeps duplicates,
        // so two leftovers of one file give 2 and fail.
        for (const auto& folder : {data, Paths::configuration()})
            for (const auto& entry : fs::directory_iterator(folder))
                if (const auto name = entry.path().filename().string(); name.find(".tmp-") != name.npos)
                    leftovers.insert(name.substr(0, name.find(".tmp-")));
        EXPECT_LE(leftovers.count("devices.json"), 1u);
        EXPECT_LE(leftovers.count("scenarios.json"), 1u);
    }
}

}  // namespace
}  // namespace fw
