// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fw {

/// A connected IPv4 stream socket, closed when it goes. Every wait it does is bounded and, when a stop
/// flag is given, ends within about 50 ms of the flag being set (RAOPFailure::stopped). Failures are
/// thrown as RAOPFailure. Thread: one at a time.
class TCPSocket {
public:
    /// Connects within `timeoutSeconds`; writes then give up after `sendTimeoutSeconds` without
    /// progress.
    static TCPSocket connect(const sockaddr_in& to, double timeoutSeconds,
                             const std::atomic<bool>* stopRequested = nullptr, double sendTimeoutSeconds = 4);

    TCPSocket(TCPSocket&& other) noexcept;
    TCPSocket& operator=(TCPSocket&& other) noexcept;
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;
    ~TCPSocket();

    /// The local IPv4 address of the connection, dotted.
    std::string localAddress() const;
    /// Up to 4096 bytes; nothing when none arrived within `timeoutMs`. The peer closing or resetting
    /// the connection is RAOPFailure::receiverClosed.
    std::optional<std::vector<std::uint8_t>> read(int timeoutMs);
    /// Sends every byte. Never raises SIGPIPE.
    void write(std::span<const std::uint8_t> bytes);
    void close() noexcept;

    int fd() const noexcept { return fd_; }

private:
    TCPSocket(int fd, const std::atomic<bool>* stopRequested, double sendTimeoutSeconds) noexcept
        : fd_(fd), stopRequested_(stopRequested), sendTimeoutSeconds_(sendTimeoutSeconds) {}

    int fd_ = -1;
    const std::atomic<bool>* stopRequested_ = nullptr;
    double sendTimeoutSeconds_ = 4;
};

}  // namespace fw
