// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Program/MainQueueHoldHook.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {
namespace {

int writeEnd = -1;

void onSignal(int) {
    // Async-signal-safe: one write; the waiting thread does the rest.
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
}

}  // namespace

void MainQueueHoldHook::installFromEnvironment() {
    const char* asked = std::getenv("FERROWAVE_TEST_HOLD_SIGNAL");
    if (!asked || !*asked) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    writeEnd = fds[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGRTMIN, &action, nullptr);
    // Never joined: it waits for the one signal for the life of the process.
    std::thread([readEnd = fds[0]] {
        char byte = 0;
        ssize_t read = 0;
        do read = ::read(readEnd, &byte, 1);
        while (read < 0 && errno == EINTR);
        if (read != 1) return;
        DispatchQueue::main().async([] {
            FWLog::warn(FWLog::Category::app, "Test: die Hauptschleife wird angehalten");
            for (;;) ::pause();
        });
    }).detach();
}

}  // namespace fw
