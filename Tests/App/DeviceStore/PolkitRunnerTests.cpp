// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/DeviceStore/PrivilegedRunner.hpp"
#include "Foundation/FileIO.hpp"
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

    EXPECT_TRUE(runner.run(command).succeeded());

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
        PolkitRunner runner(standIn(c.behaviour));
        EXPECT_EQ(runner.run("true"), c.expected);
    }
    EXPECT_EQ(PolkitRunner((testHome() / "no-such-pkexec").string()).run("true"), (PrivilegedResult{Outcome::failed, -1}));
    EXPECT_EQ(PolkitRunner(standIn("exec \"$@\"")).run("exit 4"), (PrivilegedResult{Outcome::failed, 4}));
}

TEST(ShellRunnerTest, RunsTheCommandAsTheUserAndReportsHowItEnded) {
    const std::string out = (testHome() / "out").string();
    ShellRunner runner;
    EXPECT_TRUE(runner.run("printf '%s' done > '" + out + "'").succeeded());
    EXPECT_EQ(FileIO::readText(out), "done");
    // No password dialog here: a status of 126 is a plain failure.
    EXPECT_EQ(runner.run("exit 126"), (PrivilegedResult{Outcome::failed, 126}));
    EXPECT_EQ(runner.run("kill -TERM $$"), (PrivilegedResult{Outcome::failed, 128 + 15}));
}

}  // namespace
}  // namespace fw::test
