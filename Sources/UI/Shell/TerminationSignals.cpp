// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/TerminationSignals.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace fw {
namespace {

constexpr int caught[] = {SIGTERM, SIGINT, SIGHUP};
int readEnd = -1;
int writeEnd = -1;

void onSignal(int) {
    const char byte = 1;
    // Async-signal-safe: one write; the GUI thread does the rest.
    [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
}

}  // namespace

void TerminationSignals::catchEarly() {
    if (writeEnd >= 0) return;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    writeEnd = fds[0];
    readEnd = fds[1];
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : caught) ::sigaction(signal, &action, nullptr);
}

TerminationSignals::TerminationSignals(std::function<void()> terminate) : terminate_(std::move(terminate)) {
    catchEarly();
    if (readEnd < 0) return;
    // A byte already waiting (a signal before this point) wakes the notifier on the loop's first pass.
    notifier_ = std::make_unique<QSocketNotifier>(readEnd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (::read(readEnd, buffer, sizeof buffer) > 0) {
        }
        terminate_();
    });
}

TerminationSignals::~TerminationSignals() {
    for (int signal : caught) ::signal(signal, SIG_DFL);
    notifier_.reset();
    for (int* fd : {&writeEnd, &readEnd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

}  // namespace fw
