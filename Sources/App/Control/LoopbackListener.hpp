// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Time.hpp"

namespace fw {

/// The network thread of one server: its own event loop, kept alive by a work guard until the object
/// goes. Sockets of the server live on it; their events are handed to the main queue or handled
/// there. Going, it closes every socket on its thread first, so connections that main-queue work
/// still holds touch nothing of it afterwards.
class NetworkThread {
public:
    /// `name` names the thread (its first 15 bytes).
    explicit NetworkThread(const std::string& name);
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    /// Closes every connection that, by `now`, has for `timeout` neither sent a whole request since
    /// it was accepted or last answered, nor taken any of the answers it is being sent. Thread: any.
    void closeStale(MonoTime now, Duration timeout);

    struct Context;
    const std::shared_ptr<Context>& context() noexcept { return context_; }

private:
    std::shared_ptr<Context> context_;
    std::thread thread_;
};

/// One accepted loopback connection. Answers are placed in order (a place is reserved when the
/// request is taken and filled when its answer is ready, from any thread), so pipelined requests are
/// answered in order even when an earlier answer is written elsewhere. The connection lives while a
/// read or a send is outstanding, and closes after the answer that asks for it.
class LoopbackConnection : public std::enable_shared_from_this<LoopbackConnection> {
public:
    /// The bytes read (possibly none) and whether the peer has finished sending (or the read failed).
    using ReadHandler = std::function<void(std::string bytes, bool finished)>;

    /// Answers not yet sent beyond which the owner stops taking requests: the request limits plus
    /// one read, or this many answers still being made.
    static constexpr std::size_t maxQueuedBytes = 16384 + 65536 + 16384;
    static constexpr std::uint64_t maxQueuedAnswers = 32;

    struct Socket;
    LoopbackConnection(const std::shared_ptr<NetworkThread::Context>& context, std::unique_ptr<Socket> socket);
    ~LoopbackConnection();

    /// Reads at most `maxBytes`; `handler` runs on the main queue. Thread: main queue.
    void read(std::size_t maxBytes, ReadHandler handler);
    /// Reads at most `maxBytes`; `handler` runs on the network thread. Thread: network thread.
    void readHere(std::size_t maxBytes, ReadHandler handler);
    /// Runs `work` on the network thread, unless the connection's thread has gone. Thread: any.
    void dispatch(std::function<void()> work);

    /// The place of the next answer. Thread: any.
    std::uint64_t reserve();
    /// The answer for a place; `close` ends the connection once it is sent. Thread: any.
    void fill(std::uint64_t place, std::string bytes, bool close);
    /// Ends the connection once every answer placed so far has been sent. Thread: any.
    void finish();
    /// Ends the connection without a further answer. Thread: any.
    void cancel();

    /// Whether so much is still to be answered that no further request should be taken. Thread: any.
    bool backlogged();
    /// Runs `resume` on the network thread once the connection is no longer backlogged (or has
    /// closed). One waiter at a time. Thread: network thread.
    void whenDrained(std::function<void()> resume);

private:
    friend class NetworkThread;
    friend struct ListenerAcceptor;
    template <typename Work>
    void onNetwork(Work work);
    void startRead(std::size_t maxBytes, std::function<void(std::string, bool)> delivered);
    void sendReady();
    void writeNext();
    void closeSocket();
    void wakeDrainWaiter();
    /// Answers reserved and not yet sent whole.
    std::uint64_t outstanding();

    std::weak_ptr<NetworkThread::Context> context_;
    std::unique_ptr<Socket> socket_;
    std::mutex mutex_;
    std::uint64_t nextPlace_ = 0;
    std::uint64_t nextToSend_ = 0;
    std::uint64_t sent_ = 0;
    std::size_t queuedBytes_ = 0;
    std::map<std::uint64_t, std::pair<std::string, bool>> ready_;
    // Network thread only.
    std::vector<char> readBuffer_;
    std::string outgoing_;
    std::size_t writingBytes_ = 0;
    std::uint64_t writingUpTo_ = 0;
    bool writing_ = false;
    bool closeAfterWrite_ = false;
    bool closed_ = false;
    std::function<void()> drainWaiter_;
    /// Accepted, or an answer began or finished leaving.
    MonoTime lastProgress_;
};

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
