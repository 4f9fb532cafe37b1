// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/AppRelaunch.hpp"

#include <QCoreApplication>
#include <QProcess>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw::AppRelaunch {

QStringList shellArguments(const QString& program, qint64 pid) {
    // $0 is the program, $1 the pid.
    return {QStringLiteral("-c"),
            QStringLiteral("while /bin/kill -0 \"$1\" 2>/dev/null; do /bin/sleep 0.2; done; exec \"$0\""), program,
            QString::number(pid)};
}

void relaunch(const std::function<void()>& terminate) {
    QProcess waiter;
    waiter.setProgram(QStringLiteral("/bin/sh"));
    waiter.setArguments(shellArguments(QCoreApplication::applicationFilePath(), QCoreApplication::applicationPid()));
    if (!waiter.startDetached()) {
        FWLog::error(FWLog::Category::app, "Neustart fehlgeschlagen: " + utf8(waiter.errorString()));
        return;
    }
    terminate();
}

}  // namespace fw::AppRelaunch
