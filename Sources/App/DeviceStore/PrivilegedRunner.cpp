// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/PrivilegedRunner.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

#include "FerrowaveCore/Logging/FWLog.hpp"

// Starts a program, blocks the calling thread until it has ended and turns its wait status into a
// PrivilegedResult. Both runners wrap the command as "/bin/sh -c" and share runAndWait(); the
// polkit one puts its own program in front and afterwards reads one exit status as a cancelled
// dialog.
extern char** environ;

namespace fw {
namespace {

constexpr int kDialogDismissed = 126;

}  // namespace

PolkitRunner::PolkitRunner(std::string pkexec) : pkexec_(std::move(pkexec)) {}

namespace {

// Runs `argv` and waits for it; `what` names it in the log when it cannot be started.
PrivilegedResult runAndWait(std::vector<char*> argv, const std::string& what) {
    // posix_spawnp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error comes back as the return value, not through errno, so it is logged from there.
    if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); error != 0) {
        FWLog::error(FWLog::Category::app, what + " ließ sich nicht starten (errno " + std::to_string(error) + ")");
        return {PrivilegedResult::Outcome::failed, -1};
    }
    int wstatus = 0;
    // A signal handled in this process can interrupt the wait; without the retry the child's
    // status would be lost.
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return {PrivilegedResult::Outcome::failed, -1};
    }
    // Follows the shell's convention: a command killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(wstatus)) return {PrivilegedResult::Outcome::failed, 128 + WTERMSIG(wstatus)};
    const int status = WEXITSTATUS(wstatus);
    if (status == 0) return {};
    return {PrivilegedResult::Outcome::failed, status};
}

}  // namespace

PrivilegedResult PolkitRunner::run(const std::string& command) {
    // argv holds plain pointers into these strings, so they have to live until runAndWait()
    // returns.
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    std::string text = command;
    const PrivilegedResult result =
        runAndWait({pkexec_.data(), shell.data(), flag.data(), text.data()}, "Administratorrechte: " + pkexec_);
    // A status of 127 stays a failure; 126 alone becomes cancelled.
    if (result.outcome == PrivilegedResult::Outcome::failed && result.status == kDialogDismissed)
        return {PrivilegedResult::Outcome::cancelled, result.status};
    return result;
}

PrivilegedResult ShellRunner::run(const std::string& command) {
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    std::string text = command;
    return runAndWait({shell.data(), flag.data(), text.data()}, shell);
}

}  // namespace fw
