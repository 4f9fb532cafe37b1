// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/UDPSocket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

#include "FerrowaveCore/AirPlay/RAOPFailure.hpp"

namespace fw {

// Opens, uses and closes one datagram socket whose descriptor and port are kept in public fields.
// open comes first and records the port the system picked. send and receive then work on that
// descriptor without waiting, and receive also works out how long a datagram sat in the socket.
// There is no destructor, so the owner has to call close, which resets both fields.
void UDPSocket::open() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw RAOPFailure::posix("socket", errno);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 asks the system for a free port; getsockname below tells which one it became.
    any.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        throw RAOPFailure::posix("bind", errno);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        throw RAOPFailure::posix("getsockname", errno);
    port = ntohs(bound.sin_port);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Arrival stamps let a reply say when a request came rather than when we got round to it.
    // Without them a datagram reads as having waited not at all.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
}

void UDPSocket::send(std::span<const std::uint8_t> bytes, const sockaddr_in& to) const {
    const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // The socket does not block, so a full send buffer also ends up here as a failure instead of a
    // wait.
    if (n != static_cast<ssize_t>(bytes.size())) throw RAOPFailure::posix("sendto", errno);
}

std::optional<UDPSocket::Datagram> UDPSocket::receive() const {
    Datagram datagram;
    datagram.bytes.resize(2048);
    iovec part{datagram.bytes.data(), datagram.bytes.size()};
    // The CMSG macros read headers in place, hence the alignment; CMSG_SPACE adds the header and
    // padding to the timespec.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_name = &datagram.from;
    message.msg_namelen = sizeof datagram.from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &message, 0);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        throw RAOPFailure::posix("recvfrom", errno);
    }
    // A datagram of 0 bytes is valid and is returned with empty bytes, unlike the case where none
    // is waiting.
    datagram.bytes.resize(static_cast<std::size_t>(n));
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec arrived{};
        // Copied byte by byte because CMSG_DATA need not be aligned for a timespec.
        std::copy_n(CMSG_DATA(header), sizeof arrived, reinterpret_cast<unsigned char*>(&arrived));
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        // The stamp is wall-clock time, so now is taken from CLOCK_REALTIME as well. The
        // nanosecond part may be negative: from 10.9 s to 11.1 s it is 1 s minus 800,000,000 ns,
        // which is 200 ms.
        const auto waited = std::chrono::seconds(now.tv_sec - arrived.tv_sec) +
                            std::chrono::nanoseconds(now.tv_nsec - arrived.tv_nsec);
        // The wall clock can be set back between arrival and reading; the wait then counts as 0.
        datagram.waited = std::max(waited, std::chrono::nanoseconds{0});
    }
    return datagram;
}

void UDPSocket::close() noexcept {
    if (fd >= 0) ::close(std::exchange(fd, -1));
    port = 0;
}

}  // namespace fw
