// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace fw {

/// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a kill, Ctrl-C) into the program's ordinary
/// termination, so the device store saves before the process ends. The signal handler only writes to
/// a pipe; `terminate` runs on the GUI thread.
/// Thread: GUI thread; one instance per process.
class TerminationSignals final : public QObject {
public:
    /// Catches the signals from now on, before the program has anything to terminate: a signal that
    /// comes this early is kept and acted on once an instance exists and the event loop runs, instead
    /// of ending the process on the spot. Call first thing in main; a second call does nothing.
    static void catchEarly();

    explicit TerminationSignals(std::function<void()> terminate);
    ~TerminationSignals() override;

private:
    std::function<void()> terminate_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace fw
