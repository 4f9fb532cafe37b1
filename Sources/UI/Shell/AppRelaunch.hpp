// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

/// Restarts the program: a small shell waits until this process has ended, then starts the program
/// again, so the new instance finds no other one running and resumes the patches that were running.
namespace fw::AppRelaunch {

/// The arguments of "/bin/sh" for the waiter: the script tests every 0.2 s whether `pid` still exists
/// and then starts `program`. The path and the pid reach the script as its parameters, never as
/// script text, so any path survives the shell intact.
QStringList shellArguments(const QString& program, qint64 pid);

/// Starts the waiter for this process and then calls `terminate` (the ordinary termination, which
/// saves). When the waiter cannot start, logs "Neustart fehlgeschlagen: <reason>" and nothing else
/// happens. Thread: GUI thread.
void relaunch(const std::function<void()>& terminate);

}  // namespace fw::AppRelaunch
