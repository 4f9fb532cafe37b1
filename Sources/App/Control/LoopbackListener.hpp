// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "App/Control/ConnectionBudget.hpp"
#include "App/Control/LoopbackConnection.hpp"
#include "App/Control/NetworkThread.hpp"

namespace fw {

/// A TCP listener bound to 127.0.0.1 only, accepting on its network thread and handing every
/// connection to its handler. It holds at most its share of the connection budget: a further client
/// takes the place of the connection that has waited longest for its next request, once that has
/// waited a while; with none such, the newcomer is told the server is full and closed. A connection
/// with a request in progress, or one accepted a moment ago, is never closed for a newcomer. Out of
/// descriptors, it waits a moment before accepting again.
class LoopbackListener {
public:
    using ConnectionHandler = std::function<void(std::shared_ptr<LoopbackConnection>)>;

    /// How long a connection may wait for a request before a newcomer may take its place.
    static constexpr Duration idleBeforeReplaced = std::chrono::seconds(1);
    /// Refused newcomers waiting for their request to be told so; the longest waiting makes way for
    /// another.
    static constexpr std::size_t maxRefusing = 4;

    /// Binds and listens; throws std::system_error when the port cannot be had. Port 0 takes one the
    /// system picks. Thread: main queue.
    LoopbackListener(NetworkThread& network, std::uint16_t port, std::shared_ptr<ConnectionBudget::Share> share);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const noexcept { return port_; }
    /// Starts accepting; `onConnection` runs on the network thread. A client refused for want of room
    /// is sent `refusal` (a whole answer that closes) once its request has come. Thread: main queue.
    void start(ConnectionHandler onConnection, std::string refusal);

private:
    std::shared_ptr<struct ListenerAcceptor> acceptor_;
    std::uint16_t port_ = 0;
};

}  // namespace fw
