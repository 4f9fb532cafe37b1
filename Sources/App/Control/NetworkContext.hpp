// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include <asio.hpp>

#include "App/Control/LoopbackConnection.hpp"
#include "App/Control/NetworkThread.hpp"

// The asio parts behind a network thread and its connections, shared by their implementation files only.

namespace fw {

struct NetworkThread::Context {
    Context();

    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(io);
    /// The open connections, by their key in the poller. Network thread only.
    std::unordered_map<std::uint64_t, std::weak_ptr<LoopbackConnection>> connections;
    bool stopping = false;
    /// The connections' sockets in an edge-triggered epoll set of their own, which the loop watches as
    /// one descriptor: a socket is read when it has something and written when it has room, with no
    /// call that only finds it would block, and one wait serves every connection that became ready.
    asio::posix::stream_descriptor poller;
    std::uint64_t lastKey = 0;
    bool polling = false;

    /// Counts a new connection among the thread's and has the poller watch its socket (closing it
    /// when that fails). Network thread only.
    void adopt(const std::shared_ptr<LoopbackConnection>& connection);
    /// Waits for the next sockets to become ready and tells their connections.
    void poll();
    /// Tells the connections of at most one batch of ready sockets, then waits, or, with more ready,
    /// takes the next batch after the loop's other due work.
    void takeTurn();
};

struct LoopbackConnection::Socket {
    asio::ip::tcp::socket socket;
};

}  // namespace fw
