// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/SpawnAndAwait.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <vector>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"

extern char** environ;

namespace fw {
namespace {

// Waits for the child to end. Thread: the runner's own queue.
PrivilegedResult awaitEnd(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return {PrivilegedResult::Outcome::failed, -1};
    }
    if (WIFSIGNALED(wstatus)) return {PrivilegedResult::Outcome::failed, 128 + WTERMSIG(wstatus)};
    const int status = WEXITSTATUS(wstatus);
    if (status == 0) return {};
    return {PrivilegedResult::Outcome::failed, status};
}

}  // namespace

void spawnAndAwait(const std::string* launcher, const std::string& command, DispatchQueue& waiter,
                   PrivilegedResult (*judge)(PrivilegedResult), PrivilegedRunner::Completion completion) {
    std::string shell = "/bin/sh";
    std::string flag = "-c";
    std::string text = command;
    std::string program = launcher ? *launcher : shell;
    std::vector<char*> argv;
    if (launcher) argv.push_back(program.data());
    for (std::string* argument : {&shell, &flag, &text}) argv.push_back(argument->data());
    argv.push_back(nullptr);

    auto finish = [completion = std::move(completion)](PrivilegedResult result) mutable {
        DispatchQueue::main().async([result, completion = std::move(completion)] {
            if (completion) completion(result);
        });
    };
    pid_t pid = 0;
    if (const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ); error != 0) {
        const std::string what = launcher ? "Administratorrechte: " + program : program;
        FWLog::error(FWLog::Category::app, what + " ließ sich nicht starten (errno " + std::to_string(error) + ")");
        finish({PrivilegedResult::Outcome::failed, -1});
        return;
    }
    waiter.async([pid, judge, finish = std::move(finish)]() mutable { finish(judge(awaitEnd(pid))); });
}

}  // namespace fw
