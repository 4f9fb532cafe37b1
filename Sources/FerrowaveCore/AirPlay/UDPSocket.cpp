// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/UDPSocket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "FerrowaveCore/AirPlay/RAOPFailure.hpp"

namespace fw {

void UDPSocket::open() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw RAOPFailure::posix("socket", errno);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        throw RAOPFailure::posix("bind", errno);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
        throw RAOPFailure::posix("getsockname", errno);
    port = ntohs(bound.sin_port);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void UDPSocket::send(std::span<const std::uint8_t> bytes, const sockaddr_in& to) const {
    const ssize_t n = ::sendto(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n != static_cast<ssize_t>(bytes.size())) throw RAOPFailure::posix("sendto", errno);
}

std::optional<UDPSocket::Datagram> UDPSocket::receive() const {
    Datagram datagram;
    datagram.bytes.resize(2048);
    socklen_t length = sizeof datagram.from;
    const ssize_t n = ::recvfrom(fd, datagram.bytes.data(), datagram.bytes.size(), 0,
                                 reinterpret_cast<sockaddr*>(&datagram.from), &length);
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
        throw RAOPFailure::posix("recvfrom", errno);
    }
    datagram.bytes.resize(static_cast<std::size_t>(n));
    return datagram;
}

void UDPSocket::close() noexcept {
    if (fd >= 0) ::close(std::exchange(fd, -1));
    port = 0;
}

}  // namespace fw
