// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Shell/SingleInstance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "FerrowaveCore/Logging/FWLog.hpp"
#include "UI/Foundation/QtText.hpp"

namespace fw {
namespace {

qint64 pidIn(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    qint64 pid = 0;
    if (got > 0) std::from_chars(text, text + got, pid);
    return pid > 0 ? pid : 0;
}

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path dataFolder) : dataFolder_(std::move(dataFolder)) {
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
    // Closing lets the lock go; the file stays, as removing it could split a waiting start's lock from ours.
    if (lockFD_ >= 0) ::close(lockFD_);
}

bool SingleInstance::startUnguarded(const std::string& reason) {
    // A folder we cannot lock in must not keep the program from starting; it runs without the guard.
    FWLog::warn(FWLog::Category::app, "Einzelinstanz-Sperre nicht anlegbar in " + dataFolder_.string() + " (" + reason +
                                          ") — Start ohne Schutz vor einer zweiten Instanz.");
    return true;
}

bool SingleInstance::claim() {
    std::error_code ignored;
    std::filesystem::create_directories(dataFolder_, ignored);
    // The folder's identity, not its spelling, names the socket: every path to it meets the same instance.
    struct stat folder {};
    if (::stat(dataFolder_.c_str(), &folder) != 0) return startUnguarded(std::strerror(errno));
    if (!S_ISDIR(folder.st_mode)) return startUnguarded(std::strerror(ENOTDIR));
    socketName_ = QStringLiteral("ferrowave-%1-%2-%3")
                      .arg(::getuid())
                      .arg(static_cast<qulonglong>(folder.st_dev), 0, 16)
                      .arg(static_cast<qulonglong>(folder.st_ino), 0, 16);

    const std::filesystem::path lockPath = dataFolder_ / lockFileName;
    // Close-on-exec: a program we start (the restart script) must not keep holding the lock after we end.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const bool writable = fd >= 0;
    // A read-only folder that already holds the file still guards: a lock needs no write access.
    if (fd < 0) fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return startUnguarded(std::strerror(errno));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        if (error == EWOULDBLOCK) {
            runningPID_ = pidIn(fd);
            ::close(fd);
            return false;
        }
        ::close(fd);
        return startUnguarded(std::strerror(error));
    }
    lockFD_ = fd;
    runningPID_ = QCoreApplication::applicationPid();
    if (writable) {
        const std::string pid = std::to_string(runningPID_) + "\n";
        // Only informs the log of a later start; a failed write leaves the guard intact.
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const auto written = ::pwrite(fd, pid.data(), pid.size(), 0);
        }
    }
    server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (!server_.listen(socketName_))
        FWLog::warn(FWLog::Category::app, "Einzelinstanz: Anfragen späterer Starts kommen nicht an (" +
                                              utf8(server_.errorString()) + ").");
    return true;
}

bool SingleInstance::requestShow(int timeoutMilliseconds) const {
    if (socketName_.isEmpty()) return false;
    QLocalSocket socket;
    socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(socketName_);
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
