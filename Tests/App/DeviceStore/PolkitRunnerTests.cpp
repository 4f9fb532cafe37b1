// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/DeviceStore/PolkitRunner.hpp"
#include "App/DeviceStore/ShellRunner.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw::test {
namespace {

using ::testing::ElementsAre;
using Outcome = PrivilegedResult::Outcome;

// A stand-in for pkexec: writes the arguments it got, one per line, then runs them or ends as told.
std::string standIn(std::string_view behaviour) {
    const auto script = testHome() / "pkexec";
    FileIO::writeAtomically(script,
                            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/arguments\"\n" +
                                std::string(behaviour) + "\n",
                            0755);
    return script.string();
}

// Runs the command and lets the runner's queue and the main queue deliver its end.
PrivilegedResult ran(PrivilegedRunner&& runner, const std::string& command) {
    std::optional<PrivilegedResult> ended;
    runner.run(command, [&](PrivilegedResult result) { ended = result; });
    VirtualTime::runPending();
    return ended.value();
}

std::vector<std::string> argumentsReceived() {
    std::vector<std::string> lines;
    std::string text = FileIO::readText(testHome() / "arguments").value_or("");
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST(PolkitRunnerTest, HandsTheCommandToTheShellAsOneUnchangedArgument) {
    const std::string out = (testHome() / "out").string();
    const std::string command = "printf '%s' \"a \\\"quoted\\\" \\\\ path\" > '" + out + "'";
    PolkitRunner runner(standIn("exec \"$@\""));

    // The main queue is never held up by the password dialog: the end comes as a task of its own.
    std::optional<PrivilegedResult> ended;
    runner.run(command, [&](PrivilegedResult result) { ended = result; });
    EXPECT_EQ(ended, std::nullopt);
    VirtualTime::runPending();
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->succeeded());

    EXPECT_THAT(argumentsReceived(), ElementsAre("/bin/sh", "-c", command));
    EXPECT_EQ(FileIO::readText(out), "a \"quoted\" \\ path");
}

TEST(PolkitRunnerTest, TellsSuccessCancelAndFailureApart) {
    struct Case {
        const char* behaviour;
        PrivilegedResult expected;
    };
    const std::vector<Case> cases{
        {"exec \"$@\"", {Outcome::succeeded, 0}},
        {"exit 126", {Outcome::cancelled, 126}},
        {"exit 127", {Outcome::failed, 127}},
        {"exit 3", {Outcome::failed, 3}},
        {"kill -TERM $$", {Outcome::failed, 128 + 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        EXPECT_EQ(ran(PolkitRunner(standIn(c.behaviour)), "true"), c.expected);
    }
    EXPECT_EQ(ran(PolkitRunner((testHome() / "no-such-pkexec").string()), "true"), (PrivilegedResult{Outcome::failed, -1}));
    EXPECT_EQ(ran(PolkitRunner(standIn("exec \"$@\"")), "exit 4"), (PrivilegedResult{Outcome::failed, 4}));
}

TEST(ShellRunnerTest, RunsTheCommandAsTheUserAndReportsHowItEnded) {
    const std::string out = (testHome() / "out").string();
    EXPECT_TRUE(ran(ShellRunner(), "printf '%s' done > '" + out + "'").succeeded());
    EXPECT_EQ(FileIO::readText(out), "done");
    // No password dialog here: a status of 126 is a plain failure.
    EXPECT_EQ(ran(ShellRunner(), "exit 126"), (PrivilegedResult{Outcome::failed, 126}));
    EXPECT_EQ(ran(ShellRunner(), "kill -TERM $$"), (PrivilegedResult{Outcome::failed, 128 + 15}));
}

}  // namespace
}  // namespace fw::test
