// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/TCPSocket.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <utility>

#include "FerrowaveCore/AirPlay/DecimalText.hpp"
#include "FerrowaveCore/AirPlay/RAOPFailure.hpp"
#include "FerrowaveCore/AirPlay/SocketAddress.hpp"

namespace fw {
namespace {

// Waits are cut into slices this long, so that a stop request is seen soon.
constexpr int kSliceMs = 50;

// Without a flag there is nothing to stop for, so the answer is false.
bool stopping(const std::atomic<bool>* flag) {
    return flag && flag->load(std::memory_order_acquire);
}

// The caller builds the failure, and with it reads errno, before this function runs, so close
// cannot overwrite the error code.
[[noreturn]] void failAndClose(int fd, RAOPFailure failure) {
    ::close(fd);
    throw failure;
}

}  // namespace

// Starts the connection without blocking and then polls for its outcome in short slices, looking
// at the stop flag and the deadline before each one. The descriptor either ends up in the returned
// TCPSocket or is closed by failAndClose.
TCPSocket TCPSocket::connect(const sockaddr_in& to, double timeoutSeconds,
                             const std::atomic<bool>* stopRequested, double sendTimeoutSeconds) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw RAOPFailure::posix("socket", errno);
    // Writes wait in slices too: a receiver that stops reading cannot hold the sender.
    const timeval slice{0, kSliceMs * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
    // Kept so that success can restore the blocking mode. write depends on it: only a blocking
    // send waits for the SO_SNDTIMEO slice.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);

    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        ::fcntl(fd, F_SETFL, flags);
        return TCPSocket(fd, stopRequested, sendTimeoutSeconds);
    }
    // EINPROGRESS means that the attempt goes on in the background; other errors are final.
    if (errno != EINPROGRESS) failAndClose(fd, RAOPFailure::posix("connect", errno));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        if (stopping(stopRequested)) failAndClose(fd, RAOPFailure::stopped());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            failAndClose(fd, RAOPFailure::timeout("connect nach " + decimalText(timeoutSeconds) + " s"));
        pollfd p{fd, POLLOUT, 0};
        // With 120 ms left this waits 50 ms, with 30 ms left only 30 ms, so the last slice does
        // not overrun the deadline.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), kSliceMs)));
        if (ready < 0) {
            if (errno == EINTR) continue;
            failAndClose(fd, RAOPFailure::posix("poll", errno));
        }
        if (ready == 0) continue;
        // Readiness only says that the attempt is over, not that it succeeded; a refused
        // connection also wakes poll. SO_ERROR holds the actual result.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) failAndClose(fd, RAOPFailure::posix("connect", error));
        ::fcntl(fd, F_SETFL, flags);
        return TCPSocket(fd, stopRequested, sendTimeoutSeconds);
    }
}

// The source is left with −1, so its destructor does not close the descriptor that now belongs
// here.
TCPSocket::TCPSocket(TCPSocket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      stopRequested_(other.stopRequested_),
      sendTimeoutSeconds_(other.sendTimeoutSeconds_) {}

TCPSocket& TCPSocket::operator=(TCPSocket&& other) noexcept {
    // Moving an object onto itself would otherwise close the very descriptor it is meant to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        stopRequested_ = other.stopRequested_;
        sendTimeoutSeconds_ = other.sendTimeoutSeconds_;
    }
    return *this;
}

TCPSocket::~TCPSocket() {
    close();
}

void TCPSocket::close() noexcept {
    // fd_ becomes −1 in the same step, so a second call, or the destructor after an explicit
    // close, does nothing.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

std::string TCPSocket::localAddress() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        throw RAOPFailure::posix("getsockname", errno);
    return SocketAddress::text(local.sin_addr);
}

std::optional<std::vector<std::uint8_t>> TCPSocket::read(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeoutMs);
    if (ready < 0) {
        // An interrupted wait counts as no data, so nothing can come back before timeoutMs is
        // over.
        if (errno == EINTR) return std::nullopt;
        throw RAOPFailure::posix("poll", errno);
    }
    if (ready == 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(4096);
    // The socket is in blocking mode after connect, so without MSG_DONTWAIT this could hang if the
    // data poll announced is no longer there.
    const ssize_t got = ::recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
    if (got > 0) {
        bytes.resize(static_cast<std::size_t>(got));
        return bytes;
    }
    // 0 bytes is the orderly end of the stream. It is tested first because errno means nothing in
    // that case; past this line got is negative.
    if (got == 0 || errno == ECONNRESET) throw RAOPFailure::receiverClosed();
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
    throw RAOPFailure::posix("recv", errno);
}

// Each send blocks for about one slice at most and then reports EAGAIN, which gives the loop its
// chance to check the stop flag and the time limit. When this throws, part of the bytes may
// already be on their way.
void TCPSocket::write(std::span<const std::uint8_t> bytes) {
    auto lastProgress = std::chrono::steady_clock::now();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            // The limit runs from the last progress, not from the start: at 4 s, a transfer of 10
            // s is fine as long as some bytes leave every second or so.
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        // Saved at once, because the calls below may change errno before it is reported.
        const int error = errno;
        const bool wouldBlock = n < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR);
        if (!wouldBlock) throw RAOPFailure::posix("send", error);
        if (stopping(stopRequested_)) throw RAOPFailure::stopped();
        if (std::chrono::steady_clock::now() - lastProgress >
            std::chrono::duration<double>(sendTimeoutSeconds_))
            throw RAOPFailure::posix("send", error);
    }
}

}  // namespace fw
