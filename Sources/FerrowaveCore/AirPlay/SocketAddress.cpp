// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/SocketAddress.hpp"

#include <arpa/inet.h>

#include "FerrowaveCore/AirPlay/RAOPFailure.hpp"

namespace fw::SocketAddress {

// Converts between dotted IPv4 text and socket addresses. Ports are passed in host order and
// stored in network order, as sockaddr_in requires. make accepts only what inet_pton accepts, and
// text gives an empty string if the conversion fails.
sockaddr_in make(const std::string& host, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) throw RAOPFailure::badAddress(host);
    return address;
}

sockaddr_in withPort(sockaddr_in address, std::uint16_t port) noexcept {
    address.sin_port = htons(port);
    return address;
}

std::string text(const in_addr& address) {
    char buffer[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, buffer, sizeof buffer)) return {};
    return buffer;
}

}  // namespace fw::SocketAddress
