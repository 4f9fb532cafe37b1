// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace fw {

/// Keeps one instance of the program running per user and data folder. The first instance holds a
/// lock file and listens on a local socket beside it; a later start finds the lock held by a live
/// process, asks that instance to show its main window, and ends. A lock left by an instance that
/// is gone counts as free.
/// Thread: GUI thread.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    /// `directory`: where the lock and the socket live; `key`: their name.
    SingleInstance(QString directory = defaultDirectory(), QString key = defaultKey());
    ~SingleInstance() override;

    /// The user's runtime folder ($XDG_RUNTIME_DIR), else the temporary folder.
    static QString defaultDirectory();
    /// "ferrowave-" and a digest of the data folder: instances over different data never meet.
    static QString defaultKey();

    /// Takes the lock; true when this process is now the one instance, which then hears show requests.
    /// Also true, unguarded, when the lock cannot be made at all (the folder is not writable).
    bool claim();
    /// The process holding the lock (after a failed claim); 0 when unknown.
    qint64 runningPID() const;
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
    QString socketPath() const;

    QString directory_;
    QString key_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace fw
