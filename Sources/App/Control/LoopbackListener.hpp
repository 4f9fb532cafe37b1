// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace fw {

/// The network thread of one server: its own event loop, kept alive by a work guard until the object
/// goes. Sockets of the server live on it; their events are handed to the main queue. Going, it closes
/// every socket on its thread first, so connections that main-queue work still holds touch nothing
/// of it afterwards.
class NetworkThread {
public:
    /// `name` names the thread (its first 15 bytes).
    explicit NetworkThread(const std::string& name);
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    struct Context;
    const std::shared_ptr<Context>& context() noexcept { return context_; }

private:
    std::shared_ptr<Context> context_;
    std::thread thread_;
};

/// One accepted loopback connection. Reads are asked for one at a time from the main queue and
/// delivered there; answers are placed in order (a place is reserved when the request is taken and
/// filled when its answer is ready, from any thread), so pipelined requests are answered in order
/// even when an earlier answer is written elsewhere. The connection lives while a read or a send is
/// outstanding, and closes after the answer that asks for it.
class LoopbackConnection : public std::enable_shared_from_this<LoopbackConnection> {
public:
    /// The bytes read (possibly none) and whether the peer has finished sending (or the read failed).
    using ReadHandler = std::function<void(std::string bytes, bool finished)>;

    struct Socket;
    LoopbackConnection(const std::shared_ptr<NetworkThread::Context>& context, std::unique_ptr<Socket> socket);
    ~LoopbackConnection();

    /// Reads at most `maxBytes`; `handler` runs on the main queue. Thread: main queue.
    void read(std::size_t maxBytes, ReadHandler handler);
    /// The place of the next answer. Thread: any.
    std::uint64_t reserve();
    /// The answer for a place; `close` ends the connection once it is sent. Thread: any.
    void fill(std::uint64_t place, std::string bytes, bool close);
    /// Ends the connection without a further answer. Thread: any.
    void cancel();

private:
    friend class NetworkThread;
    /// Runs `work` on the network thread, unless it has gone.
    template <typename Work>
    void onNetwork(Work work);
    void sendReady();
    void writeNext();
    void closeSocket();

    std::weak_ptr<NetworkThread::Context> context_;
    std::unique_ptr<Socket> socket_;
    std::mutex mutex_;
    std::uint64_t nextPlace_ = 0;
    std::uint64_t nextToSend_ = 0;
    std::map<std::uint64_t, std::pair<std::string, bool>> ready_;
    // Network thread only.
    std::string outgoing_;
    bool writing_ = false;
    bool closeAfterWrite_ = false;
    bool closed_ = false;
};

/// A TCP listener bound to 127.0.0.1 only, accepting on its network thread and handing every
/// connection to the main queue.
class LoopbackListener {
public:
    using ConnectionHandler = std::function<void(std::shared_ptr<LoopbackConnection>)>;

    /// Binds and listens; throws std::system_error when the port cannot be had. Port 0 takes one the
    /// system picks. Thread: main queue.
    LoopbackListener(NetworkThread& network, std::uint16_t port);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    std::uint16_t port() const noexcept { return port_; }
    /// Starts accepting; `onConnection` runs on the main queue. Thread: main queue.
    void start(ConnectionHandler onConnection);

private:
    struct Acceptor;
    std::shared_ptr<Acceptor> acceptor_;
    std::uint16_t port_ = 0;
};

}  // namespace fw
