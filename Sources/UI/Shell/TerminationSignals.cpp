// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/TerminationSignals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int caught[] = {SIGTERM, SIGINT, SIGHUP};
// What reaches the watcher through the socket: a signal's number, or one of these.
constexpr unsigned char answeredByte = 0xFF;
constexpr unsigned char flushedByte = 0xFE;

int readEnd = -1;
int writeEnd = -1;

enum State : int {
    running,
    asked,     // a signal came; the main queue has not taken it yet
    quitting,  // the ordinary termination runs
    forced,    // the watcher ends the process itself
};
std::atomic<int> state{running};
std::atomic<bool> watching{false};
// How long the main queue has to take the request to terminate, and when after the signal the process
// ends at the latest.
constexpr auto answerWithin = std::chrono::milliseconds(1000);
constexpr auto endWithin = std::chrono::milliseconds(2500);

// Main queue only.
std::function<void()> terminateOnMain;
bool requestedEarly = false;

void tellWatcher(unsigned char byte) {
    // Async-signal-safe: one write; the watcher does the rest.
    [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
}

void onSignal(int signal) { tellWatcher(static_cast<unsigned char>(signal)); }

// The ordinary termination has begun, by a signal or otherwise: the watcher then only keeps its bound.
bool markQuitting() {
    int expected = running;
    if (state.compare_exchange_strong(expected, quitting)) return true;
    if (expected != asked || !state.compare_exchange_strong(expected, quitting)) return false;
    tellWatcher(answeredByte);
    return true;
}

// Main queue: the request the watcher posted.
void answer() {
    if (state.load() != asked || !markQuitting()) return;
    if (terminateOnMain)
        terminateOnMain();
    else
        requestedEarly = true;
}

/// The next byte from the socket; nothing once `deadline` has passed.
std::optional<unsigned char> nextByte(std::optional<SteadyClock::time_point> deadline) {
    for (;;) {
        unsigned char byte = 0;
        if (::read(readEnd, &byte, 1) == 1) return byte;
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - SteadyClock::now());
            if (left.count() <= 0) return std::nullopt;
            timeout = static_cast<int>(left.count());
        }
        pollfd wait{.fd = readEnd, .events = POLLIN, .revents = 0};
        ::poll(&wait, 1, timeout);
    }
}

/// Waits for `wanted` until `deadline`, passing over anything else (a further signal); whether it came.
/// Without `wanted`, until the deadline.
bool await(std::optional<unsigned char> wanted, SteadyClock::time_point deadline) {
    while (const auto byte = nextByte(deadline))
        if (byte == wanted) return true;
    return false;
}

[[noreturn]] void endProcess(int signal) {
    ::_exit(128 + signal);
}

void watchSignals() {
    int signal = 0;
    while (signal == 0)
        if (const auto byte = nextByte(std::nullopt); byte && *byte < flushedByte) signal = *byte;
    const auto received = SteadyClock::now();
    const auto endAt = received + endWithin;
    int expected = running;
    if (state.compare_exchange_strong(expected, asked)) {
        FWLog::info(FWLog::Category::app, fmt::format("Signal {} empfangen: Ferrowave wird beendet", signal));
        DispatchQueue::main().async(answer);
        if (!await(answeredByte, received + answerWithin)) {
            int stillAsked = asked;
            if (state.compare_exchange_strong(stillAsked, forced)) {
                FWLog::warn(FWLog::Category::app,
                            "Beenden: das Programm antwortet nicht — was schon zum Sichern bereitliegt, wird "
                            "geschrieben, dann endet es");
                // What the save queue holds are copies taken when the user made the edits, and the settings
                // guard their own data: both are safe to write from here while the main queue is stuck.
                // On a thread of its own, so that a disk that hangs cannot hold the end.
                std::thread([] {
                    UserDefaults::standard().flush();
                    SaveQueue::finishPending();
                    tellWatcher(flushedByte);
                }).detach();
                await(flushedByte, endAt);
                endProcess(signal);
            }
        }
    }
    // The ordinary termination runs (it may have begun before the signal): it has until the bound.
    await(std::nullopt, endAt);
    FWLog::warn(FWLog::Category::app, "Beenden: das geordnete Beenden dauert zu lange — Ferrowave endet sofort");
    endProcess(signal);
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

void TerminationSignals::watch() {
    catchEarly();
    if (readEnd < 0 || watching.exchange(true)) return;
    // Never joined: it lives as long as the process and ends it when it must.
    std::thread(watchSignals).detach();
}

TerminationSignals::TerminationSignals(std::function<void()> terminate) {
    watch();
    terminateOnMain = std::move(terminate);
    if (requestedEarly) {
        requestedEarly = false;
        DispatchQueue::main().async([] {
            if (terminateOnMain) terminateOnMain();
        });
    }
    // A quit by other means (the menu) is the ordinary termination too: a signal during it waits for it.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, [] { markQuitting(); });
}

TerminationSignals::~TerminationSignals() {
    // The rest of main and the static objects' end follow: a signal now waits for them, within its bound.
    markQuitting();
    terminateOnMain = nullptr;
}

}  // namespace fw
