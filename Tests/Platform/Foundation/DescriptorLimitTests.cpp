// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/DescriptorLimit.hpp"

extern char** environ;

namespace fw {
namespace {

rlim_t softLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    return limit.rlim_cur;
}

/// What a command line writes to its standard output.
std::string output(const std::vector<std::string>& command) {
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    pid_t child = 0;
    const int error = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; error == 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(pipe[0]);
    if (error == 0) ::waitpid(child, nullptr, 0);
    return text;
}

// The program raises its limit for its clients; what it starts gets the limit it found back, through
// the command line for programs of others and through the environment for its own helpers.
TEST(DescriptorLimit, ProgramsStartedAfterTheRaiseGetTheLimitFoundBack) {
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    if (original.rlim_max < 512)
        GTEST_SKIP() << "a hard limit of " << original.rlim_max << " leaves nothing to raise";
    rlimit lowered = original;
    lowered.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

    const std::uint64_t raised = DescriptorLimit::raise();
    EXPECT_EQ(softLimit(), raised);
    std::uint64_t kernelMost = 0;
    std::ifstream("/proc/sys/fs/nr_open") >> kernelMost;
    EXPECT_EQ(raised, std::min<std::uint64_t>(original.rlim_max, kernelMost));
    EXPECT_EQ(DescriptorLimit::found(), 256u);
    ASSERT_NE(std::getenv(DescriptorLimit::environmentName), nullptr);
    EXPECT_STREQ(std::getenv(DescriptorLimit::environmentName), "256");

    // Looked up in PATH like the shell does, arguments word for word; a program not there cannot start.
    const auto command =
        DescriptorLimit::commandWithFoundLimit({"sh", "-c", "ulimit -S -n; echo \"$0|$1\"", "a b", "*"});
    ASSERT_TRUE(command);
    EXPECT_EQ(output(*command), "256\na b|*\n");
    EXPECT_FALSE(DescriptorLimit::commandWithFoundLimit({"ferrowave-no-such-program"}));
    EXPECT_FALSE(DescriptorLimit::commandWithFoundLimit({"/nowhere/sh"}));

    // A helper lowers its own limit to the one named, never raises it.
    DescriptorLimit::lowerToInherited();
    EXPECT_EQ(softLimit(), 256u);
    ::setenv(DescriptorLimit::environmentName, "4096", 1);
    DescriptorLimit::lowerToInherited();
    EXPECT_EQ(softLimit(), 256u);

    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &original), 0);
    ::unsetenv(DescriptorLimit::environmentName);
}

}  // namespace
}  // namespace fw
