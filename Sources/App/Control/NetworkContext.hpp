// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <vector>

#include <asio.hpp>

#include "App/Control/LoopbackConnection.hpp"
#include "App/Control/NetworkThread.hpp"

// The asio parts behind a network thread and its connections, shared by their implementation files only.

namespace fw {

struct NetworkThread::Context {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(io);
    /// Network thread only.
    std::vector<std::weak_ptr<LoopbackConnection>> connections;
    bool stopping = false;
};

struct LoopbackConnection::Socket {
    asio::ip::tcp::socket socket;
};

}  // namespace fw
