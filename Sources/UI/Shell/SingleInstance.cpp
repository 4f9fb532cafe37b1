// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/SingleInstance.hpp"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <cstdlib>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "Foundation/Paths.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {

SingleInstance::SingleInstance(QString directory, QString key)
    : directory_(std::move(directory)), key_(std::move(key)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* connection = server_.nextPendingConnection()) {
            connection->disconnectFromServer();
            connection->deleteLater();
            Q_EMIT showRequested();
        }
    });
}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lock_) lock_->unlock();
}

QString SingleInstance::defaultDirectory() {
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

QString SingleInstance::defaultKey() {
    const QByteArray folder = QByteArray::fromStdString(Paths::applicationSupport().string());
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("ferrowave-") + QString::fromLatin1(digest);
}

QString SingleInstance::socketPath() const { return QDir(directory_).filePath(key_ + QStringLiteral(".socket")); }

bool SingleInstance::claim() {
    QDir().mkpath(directory_);
    lock_ = std::make_unique<QLockFile>(QDir(directory_).filePath(key_ + QStringLiteral(".lock")));
    // A lock whose process is gone is taken over at once; a live holder keeps it however old it is.
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) return false;
        // A folder we cannot write must not keep the program from starting; it runs without the guard.
        FWLog::warn(FWLog::Category::app, "Einzelinstanz-Sperre nicht anlegbar in " + utf8(directory_) +
                                              " — Start ohne Schutz vor einer zweiten Instanz.");
        lock_.reset();
        return true;
    }
    QLocalServer::removeServer(socketPath());
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(socketPath());
    return true;
}

qint64 SingleInstance::runningPID() const {
    qint64 pid = 0;
    QString host, application;
    if (lock_ && lock_->getLockInfo(&pid, &host, &application)) return pid;
    return 0;
}

bool SingleInstance::requestShow(int timeoutMilliseconds) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMilliseconds)) return false;
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::terminateIfAlreadyRunning() {
    if (claim()) return;
    FWLog::warn(FWLog::Category::app,
                "Zweite Instanz gestartet (" + utf8(QCoreApplication::applicationFilePath()) + ") — laufende PID " +
                    std::to_string(runningPID()) + " wird nach vorn geholt, diese beendet sich.");
    requestShow();
    // Nothing of the program runs yet: no termination sequence, no saving.
    std::_Exit(0);
}

}  // namespace fw
