// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "App/Control/LoopbackConnection.hpp"
#include "App/Control/NetworkThread.hpp"

namespace fw {

/// A TCP listener bound to 127.0.0.1 only, accepting on its network thread and handing every
/// connection to its handler. At most `maxConnections` are open at once: a further one closes the
/// connection that has waited longest for its next request, or is itself closed when every one is
/// being answered. Out of descriptors, it waits a moment before accepting again.
class LoopbackListener {
public:
    using ConnectionHandler = std::function<void(std::shared_ptr<LoopbackConnection>)>;

    static constexpr std::size_t defaultMaxConnections = 256;

    /// Binds and listens; throws std::system_error when the port cannot be had. Port 0 takes one the
    /// system picks. Thread: main queue.
    LoopbackListener(NetworkThread& network, std::uint16_t port, std::size_t maxConnections = defaultMaxConnections);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const noexcept { return port_; }
    /// Starts accepting; `onConnection` runs on the main queue. Thread: main queue.
    void start(ConnectionHandler onConnection);
    /// Starts accepting; `onConnection` runs on the network thread. Thread: main queue.
    void startHere(ConnectionHandler onConnection);

private:
    std::shared_ptr<struct ListenerAcceptor> acceptor_;
    std::uint16_t port_ = 0;
};

}  // namespace fw
