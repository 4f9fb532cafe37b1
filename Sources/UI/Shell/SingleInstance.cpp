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

// A link in the lock file's place, symbolic or hard, would carry the pid into a file outside the folder.
void replaceLink(const std::filesystem::path& lockPath) {
    struct stat found {};
    if (::lstat(lockPath.c_str(), &found) != 0) return;
    if (!S_ISLNK(found.st_mode) && !(S_ISREG(found.st_mode) && found.st_nlink > 1)) return;
    // Only the link goes: what it leads to stays as it is, and a file of our own takes its place.
    if (::unlink(lockPath.c_str()) != 0) {
        FWLog::warn(FWLog::Category::app, "Einzelinstanz-Sperre " + lockPath.string() +
                                              " ist eine Verknüpfung und nicht entfernbar (" + std::strerror(errno) +
                                              ").");
        return;
    }
    FWLog::warn(FWLog::Category::app, "Einzelinstanz-Sperre " + lockPath.string() +
                                          " war eine Verknüpfung und wird durch eine eigene Datei ersetzt; ihr Ziel "
                                          "bleibt unverändert.");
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
    replaceLink(lockPath);
    // Close-on-exec: a program we start (the restart script) must not keep holding the lock after we end.
    // Never through a link (the pid would land in a file outside the folder), never waiting on a pipe.
    constexpr int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | flags, 0600);
    bool writable = fd >= 0;
    // A read-only folder that already holds the file still guards: a lock needs no write access.
    if (fd < 0 && errno != ELOOP) fd = ::open(lockPath.c_str(), O_RDONLY | flags);
    if (fd < 0) return startUnguarded(errno == ELOOP ? "eine Verknüpfung" : std::strerror(errno));
    // Something else in the file's place is locked, never written.
    if (struct stat status {}; ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink > 1)
        writable = false;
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
