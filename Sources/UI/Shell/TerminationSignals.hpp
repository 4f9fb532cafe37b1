// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

namespace fw {

/// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a kill, Ctrl-C) into the program's ordinary
/// termination, so the device store saves before the process ends, and ends the process within a bound
/// when that termination cannot run.
///
/// The signal handler only writes to a socket; a thread of its own waits there, asks the main queue to
/// terminate and keeps the time. When the main queue has not taken the request within 1 s (it is busy,
/// or the program is still starting), the thread writes what the save queue and the settings already
/// hold and ends the process with 128 + the signal's number; when it took it but the ordinary
/// termination still runs 2.5 s after the signal, the process ends there, with the same status.
/// Thread: GUI thread; one instance per process.
class TerminationSignals final {
public:
    /// Catches the signals from now on, before the program has anything to terminate: a signal that
    /// comes this early is kept and acted on once watch() runs. Call before anything else (the program
    /// does it before the shared libraries start); a second call does nothing.
    static void catchEarly();
    /// Starts the thread that acts on the signals, catching them first if that was not done. A signal
    /// that comes before an instance exists is answered once one does. Call first thing in main; a
    /// second call does nothing.
    static void watch();

    /// From now on a signal runs `terminate` on the main queue (the event loop's end, whose observers
    /// save); one that came earlier runs it on the main queue's next turn.
    explicit TerminationSignals(std::function<void()> terminate);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;
};

}  // namespace fw
