// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
// A start of the program reduced to its termination, over the data folder its environment names
// (FERROWAVE_HOME): the signals caught before the libraries start and watched from the start of main, the
// main queue on Qt's loop, a setting changed and a file handed to the save queue. The argument says what
// the program is doing when a signal comes:
//   answers   the main queue is free;
//   busy      the main queue is stuck in a task;
//   slowQuit  the ordinary termination itself never ends;
//   early     the signal comes at the start of main, before anything exists (raised by the program).
// Prints "ready" once the main queue runs, "terminated" when the ordinary termination begins and "ended"
// when main returns.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "Foundation/DispatchQueue.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/SaveQueue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Foundation/MainQueuePump.hpp"
#include "UI/Shell/TerminationSignals.hpp"

namespace {

void catchSignalsFirst(int, char**, char**) { fw::TerminationSignals::catchEarly(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*catchSignalsFirstEntry)(int, char**, char**) = catchSignalsFirst;

void say(const char* line) {
    std::puts(line);
    std::fflush(stdout);
}

[[noreturn]] void hang() {
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    fw::TerminationSignals::watch();
    const std::string mode = argc > 1 ? argv[1] : "answers";
    if (mode == "early") ::raise(SIGTERM);
    QCoreApplication application(argc, argv);
    fw::MainQueuePump pump(fw::DispatchQueue::main());
    fw::UserDefaults::standard().set("terminationHolder", mode);
    fw::SaveQueue::shared().async([] {
        fw::FileIO::writeAtomically(fw::Paths::applicationSupport() / "saved.txt", std::string_view("saved"));
    });
    fw::TerminationSignals signals([&mode] {
        say("terminated");
        if (mode == "slowQuit") hang();
        QCoreApplication::quit();
    });
    fw::DispatchQueue::main().async([&mode] {
        say("ready");
        if (mode == "busy") hang();
    });
    const int status = QCoreApplication::exec();
    fw::SaveQueue::finishPending();
    fw::UserDefaults::standard().flush();
    say("ended");
    return status;
}
