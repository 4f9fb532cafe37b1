// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "App/Control/NetworkThread.hpp"
#include "Foundation/Time.hpp"

namespace fw {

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
    /// Sends `message` from `offset` on, a part at a time, while the socket stays open.
    void writeFrom(std::shared_ptr<const std::string> message, std::size_t offset);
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

}  // namespace fw
