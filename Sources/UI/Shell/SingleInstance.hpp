// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <filesystem>

#include "Foundation/Paths.hpp"

namespace fw {

/// Keeps one instance of the program running per data folder, however the folder's path is spelt
/// (a trailing slash, ".." segments, a symbolic link) and whatever the runtime folder is. The first
/// instance holds a lock on a file inside the data folder itself and listens on a local socket named
/// after the folder's device and inode; a later start finds the lock held, asks that instance to show
/// its main window, and ends. The lock is the kernel's, so an instance that is gone, even killed,
/// holds nothing.
/// Thread: GUI thread.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    /// The lock file's name inside the data folder.
    static constexpr const char* lockFileName = "instance.lock";

    explicit SingleInstance(std::filesystem::path dataFolder = Paths::applicationSupport());
    ~SingleInstance() override;

    /// Takes the lock; true when this process is now the one instance, which then hears show requests.
    /// Also true, unguarded, when the lock cannot be taken at all (no folder, a file system without locks).
    bool claim();
    /// The process holding the lock (after a failed claim); 0 when unknown.
    qint64 runningPID() const { return runningPID_; }
    /// Asks the running instance to show itself; true when it received the request.
    bool requestShow(int timeoutMilliseconds = 2000) const;

    /// The guard of the start: returns when this process is the one instance; otherwise logs the
    /// warning, asks the running one to come forward and ends this process with status 0, before
    /// anything of the program has started.
    void terminateIfAlreadyRunning();

Q_SIGNALS:
    /// Another start asked this instance to show its main window.
    void showRequested();

private:
    bool startUnguarded(const std::string& reason);

    std::filesystem::path dataFolder_;
    /// The socket's name, from the data folder's identity; empty until claim() found the folder.
    QString socketName_;
    int lockFD_ = -1;
    qint64 runningPID_ = 0;
    QLocalServer server_;
};

}  // namespace fw
