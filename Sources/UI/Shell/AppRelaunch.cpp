// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/AppRelaunch.hpp"

#include <QCoreApplication>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "UI/Foundation/DetachedProgram.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw::AppRelaunch {

// Starts a detached shell that probes this process with signal 0, which tests for existence
// without disturbing it, and replaces itself with the program once the probe fails. relaunch()
// terminates only after the shell has started, so a failed start leaves the program running.
QStringList shellArguments(const QString& program, qint64 pid) {
    // $0 is the program, $1 the pid.
    return {QStringLiteral("-c"),
            QStringLiteral("while /bin/kill -0 \"$1\" 2>/dev/null; do /bin/sleep 0.2; done; exec \"$0\""), program,
            QString::number(pid)};
}

void relaunch(const std::function<void()>& terminate) {
    QString error;
    if (!startDetachedProgram(
            QStringLiteral("/bin/sh"),
            shellArguments(QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid()),
            &error)) {
        FWLog::error(FWLog::Category::app, "Neustart fehlgeschlagen: " + utf8(error));
        return;
    }
    // The waiter loops for as long as this process lives, so the restart depends on `terminate`
    // really ending it.
    terminate();
}

}  // namespace fw::AppRelaunch
