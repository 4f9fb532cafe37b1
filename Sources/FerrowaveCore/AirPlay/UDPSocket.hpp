// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace fw {

/// A non-blocking IPv4 datagram socket bound to every local address on a port the system chooses.
/// Failures are thrown as RAOPFailure. Thread: one at a time.
struct UDPSocket {
    /// −1 while closed.
    int fd = -1;
    /// The bound local port; 0 while closed.
    std::uint16_t port = 0;

    struct Datagram {
        std::vector<std::uint8_t> bytes;
        sockaddr_in from{};
        /// How long it waited in the socket before it was read, as the system stamped its arrival (0 when
        /// the system gave no stamp).
        std::chrono::nanoseconds waited{0};
    };

    void open();
    /// One datagram of all the bytes to `to`. Never raises SIGPIPE.
    void send(std::span<const std::uint8_t> bytes, const sockaddr_in& to) const;
    /// The next waiting datagram (cut to 2048 bytes); nothing when none is waiting.
    std::optional<Datagram> receive() const;
    /// Closes the socket once; a closed socket stays closed.
    void close() noexcept;
};

}  // namespace fw
