// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/SpawnAndAwait.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DescriptorLimit.hpp"
#include "Foundation/DispatchQueue.hpp"

// Starts a shell command as a child process, waits for its end on the caller's queue and turns the
// wait status into a PrivilegedResult. The result passes through the judge and then a finish step
// that moves the completion to the main queue; a failed start skips the wait and the judge.
extern char** environ;

namespace fw {
namespace {

// Waits for the child to end. Thread: the runner's own queue.
PrivilegedResult awaitEnd(pid_t pid) {
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        // A signal that interrupts the wait leaves the child running, so only other errors end the
        // loop.
        if (errno != EINTR) return {PrivilegedResult::Outcome::failed, -1};
    }
    // Follows the shell's convention: a child killed by SIGKILL (9) gives 137.
    if (WIFSIGNALED(wstatus)) return {PrivilegedResult::Outcome::failed, 128 + WTERMSIG(wstatus)};
    const int status = WEXITSTATUS(wstatus);
    if (status == 0) return {};
    return {PrivilegedResult::Outcome::failed, status};
}

}  // namespace

void spawnAndAwait(const std::string* launcher, const std::string& command, DispatchQueue& waiter,
                   PrivilegedResult (*judge)(PrivilegedResult), PrivilegedRunner::Completion completion) {
    std::vector<std::string> argv;
    if (launcher) argv.push_back(*launcher);
    argv.insert(argv.end(), {"/bin/sh", "-c", command});
    const std::string what = launcher ? "Administratorrechte: " + *launcher : std::string("/bin/sh");

    // Moves the completion out when called, so it may run once only; the failed start returns
    // before the second use.
    auto finish = [completion = std::move(completion)](PrivilegedResult result) mutable {
        DispatchQueue::main().async([result, completion = std::move(completion)] {
            if (completion) completion(result);
        });
    };
    // The command gets the descriptor limit the program found, not the one it raised for its clients.
    const auto started = DescriptorLimit::commandWithFoundLimit(std::move(argv));
    // These pointers refer to the strings in started, which must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> words;
    if (started)
        for (const std::string& word : *started) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn returns its error instead of setting errno, and words[0] is not looked up in
    // PATH.
    if (const int error = started ? posix_spawn(&pid, words[0], nullptr, nullptr, words.data(), environ) : ENOENT;
        error != 0) {
        FWLog::error(FWLog::Category::app, what + " ließ sich nicht starten (errno " + std::to_string(error) + ")");
        finish({PrivilegedResult::Outcome::failed, -1});
        return;
    }
    waiter.async([pid, judge, finish = std::move(finish)]() mutable { finish(judge(awaitEnd(pid))); });
}

}  // namespace fw
