// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/PrivilegedRunner.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

#include "FerrowaveCore/Logging/FWLog.hpp"

extern char** environ;

namespace fw {
namespace {

constexpr int kDialogDismissed = 126;

}  // namespace

PolkitRunner::PolkitRunner(std::string pkexec) : pkexec_(std::move(pkexec)) {}

PrivilegedResult PolkitRunner::run(const std::string& command) {
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    std::string text = command;
    std::vector<char*> argv{pkexec_.data(), shell.data(), flag.data(), text.data(), nullptr};

    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, pkexec_.c_str(), nullptr, nullptr, argv.data(), environ); error != 0) {
        FWLog::error(FWLog::Category::app,
                     "Administratorrechte: " + pkexec_ + " ließ sich nicht starten (errno " + std::to_string(error) + ")");
        return {PrivilegedResult::Outcome::failed, -1};
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return {PrivilegedResult::Outcome::failed, -1};
    }
    if (WIFSIGNALED(wstatus)) return {PrivilegedResult::Outcome::failed, 128 + WTERMSIG(wstatus)};
    const int status = WEXITSTATUS(wstatus);
    if (status == 0) return {};
    if (status == kDialogDismissed) return {PrivilegedResult::Outcome::cancelled, status};
    return {PrivilegedResult::Outcome::failed, status};
}

}  // namespace fw
