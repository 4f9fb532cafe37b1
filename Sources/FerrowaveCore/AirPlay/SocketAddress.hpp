// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace fw::SocketAddress {

/// The IPv4 socket address of a dotted address text and a port; no name is resolved.
/// Throws RAOPFailure::badAddress(host) for any other text.
sockaddr_in make(const std::string& host, std::uint16_t port);

/// The same address with another port.
sockaddr_in withPort(sockaddr_in address, std::uint16_t port) noexcept;

/// The address in dotted form.
std::string text(const in_addr& address);

}  // namespace fw::SocketAddress
