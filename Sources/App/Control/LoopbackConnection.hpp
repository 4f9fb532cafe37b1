// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/Control/NetworkThread.hpp"
#include "Foundation/Time.hpp"

namespace fw {

/// One accepted loopback connection. Answers are placed in order (a place is reserved when the
/// request is taken and filled when its answer is ready, from any thread), so pipelined requests are
/// answered in order even when an earlier answer is written elsewhere. The connection lives while a
/// read or a send is outstanding, and closes after the answer that asks for it, or after the last one
/// once the peer has finished sending: its sending side first, then, once the peer has closed too
/// (or the drain's bounds are reached), the socket.
class LoopbackConnection : public std::enable_shared_from_this<LoopbackConnection> {
public:
    /// The bytes read (possibly none) and whether the peer has finished sending (or the read failed).
    using ReadHandler = std::function<void(std::string bytes, bool finished)>;

    /// Answers not yet sent beyond which the owner stops taking requests: the request limits plus
    /// one read, or this many answers still being made.
    static constexpr std::size_t maxQueuedBytes = 16384 + 65536 + 16384;
    static constexpr std::uint64_t maxQueuedAnswers = 32;
    /// After its last answer the connection reads and drops what the peer still sends, so that closing
    /// sends no reset that would destroy answers the peer has not read yet: until the peer ends its
    /// stream, for at most this long and this many bytes.
    static constexpr Duration lingerTime = std::chrono::seconds(2);
    static constexpr std::size_t maxLingerBytes = std::size_t{1} << 20;

    struct Socket;
    /// Takes the socket over from asio; the network thread's poller watches it once `adopt`ed.
    LoopbackConnection(const std::shared_ptr<NetworkThread::Context>& context, std::unique_ptr<Socket> socket);
    ~LoopbackConnection();

    /// Reads at most `maxBytes`; `handler` runs on the network thread, once something came (or the
    /// stream ended, or the connection was closed here). One read at a time. Thread: network thread.
    void read(std::size_t maxBytes, ReadHandler handler);
    /// Runs `work` on the network thread, unless the connection's thread has gone. Thread: any.
    void dispatch(std::function<void()> work);

    /// The place of the next answer. Thread: any.
    std::uint64_t reserve();
    /// The answer (an HTTP message) for a place; `close` ends the connection once it is sent. The
    /// answer to the last request the peer sent so far (`lastSoFar`) closes the connection instead, its
    /// "Connection" header saying so, when the peer has ended its stream by the time it goes out.
    /// Thread: any.
    void fill(std::uint64_t place, std::string bytes, bool close, bool lastSoFar = false);
    /// The same for bytes shared with other connections (a written answer in hand): sent as they are.
    void fill(std::uint64_t place, std::shared_ptr<const std::string> bytes, bool close, bool lastSoFar = false);
    /// The peer has finished sending: the connection ends with the last answer placed so far (saying
    /// so when it has not gone out yet), or at once when there is none. Thread: network thread.
    void finish();
    /// Ends the connection without a further answer. Thread: any.
    void cancel();

    /// Whether so much is still to be answered that no further request should be taken. Thread: any.
    bool backlogged();
    /// Runs `resume` on the network thread once the connection is no longer backlogged (or has
    /// closed). One waiter at a time. Thread: network thread.
    void whenDrained(std::function<void()> resume);

    /// The owner waits for a new request and holds none of one: from now on the connection counts as
    /// idle, and may be closed to make room once it has been for a while. Bytes read end that.
    /// Thread: network thread.
    void awaitingRequest();
    /// Whether this side closed the connection (a time-out, room made, the server going).
    /// Thread: network thread.
    bool closedHere() const noexcept { return closed_; }
    /// Whether the socket is still open: the connection is in use, or drains the peer's last bytes.
    /// Thread: network thread.
    bool holdsSocket() const noexcept { return fd_ >= 0; }
    /// Sends `bytes` as the next answer and then tells whether the peer took them: a peer that only
    /// ended its sending side does, one that closed altogether answers with a reset. Thread: network thread.
    void probePeer(std::string bytes, std::function<void(bool takes)> done);

private:
    friend class NetworkThread;
    friend struct ListenerAcceptor;
    using Bytes = std::shared_ptr<const std::string>;
    struct Answer {
        Bytes bytes;
        bool close = false;
        bool lastSoFar = false;
    };
    template <typename Work>
    void onNetwork(Work work);
    /// The socket's readiness as the network thread's poller saw it. Thread: network thread.
    void ready(std::uint32_t events);
    /// Hands the pending read what there is to read, unless nothing is.
    void readNow();
    /// After a read: whether the next one may find something, from what the socket still holds
    /// (`pending`, -1 when unknown) or whether the read `filled` its buffer.
    void noteLeft(int pending, bool filled);
    void sendReady();
    void writeNext();
    /// Sends what is left of the answers under way, until they are gone or the socket takes no more.
    void sendMore();
    /// Ends the connection without further ado: the socket is closed, bytes unread or not.
    void closeSocket();
    /// Ends the connection after its last answer has gone to the socket, as HTTP servers do: the
    /// sending side at once, the socket once the peer has ended its stream or the drain's bounds are
    /// reached. A reset sent with bytes of the peer unread would destroy the answers it has not read.
    void closeAfterAnswers();
    /// Reads and drops what the peer sends while the connection lingers; closes at its end or bound.
    void drainLingering();
    /// Tells a pending read that the stream ended, after this call as a read is, holding the
    /// connection (and `held`) until then.
    void endPendingRead(std::shared_ptr<LoopbackConnection> held);
    void wakeDrainWaiter();
    /// Rewrites an answer's "Connection: keep-alive" header to "close". mutex_ is held.
    void sayClosing(Bytes& message);
    /// Answers reserved and not yet sent whole.
    std::uint64_t outstanding();
    /// Whether the peer has already finished sending, though no read has told yet. Reads ahead what
    /// has come: the bytes are kept for the next read.
    bool peerFinished();
    void checkPeer(std::chrono::milliseconds wait, std::function<void(bool)> done);

    std::weak_ptr<NetworkThread::Context> context_;
    std::mutex mutex_;
    std::uint64_t nextPlace_ = 0;
    std::uint64_t nextToSend_ = 0;
    std::uint64_t sent_ = 0;
    std::size_t queuedBytes_ = 0;
    std::map<std::uint64_t, Answer> ready_;
    /// Once the peer finished: the place of the last answer, after which the connection closes.
    std::optional<std::uint64_t> lastPlace_;
    // Network thread only.
    int fd_ = -1;
    /// The key of the socket's readiness in the network thread's poller.
    std::uint64_t key_ = 0;
    std::vector<char> readBuffer_;
    /// The pending read: its handler, its limit, and the connection held while it waits.
    ReadHandler reader_;
    std::size_t readLimit_ = 0;
    std::shared_ptr<LoopbackConnection> readPin_;
    /// Read ahead, not handed to a read yet.
    std::string held_;
    /// Whether a read may find something (no read found the socket drained since it last became ready).
    bool readable_ = true;
    /// The peer ended its stream (a read found its end) or the socket failed.
    bool ended_ = false;
    /// The poller saw the end of the peer's stream come (a read may still find bytes before it).
    bool peerShut_ = false;
    /// Answers gathered for the next send, and those being sent (`sendingOffset_` of them already gone).
    std::vector<Bytes> outgoing_;
    std::vector<Bytes> sending_;
    std::size_t sendingOffset_ = 0;
    /// Held while a send waits for room in the socket.
    std::shared_ptr<LoopbackConnection> writePin_;
    std::size_t writingBytes_ = 0;
    std::uint64_t writingUpTo_ = 0;
    bool writing_ = false;
    bool closeAfterWrite_ = false;
    bool closed_ = false;
    std::function<void()> drainWaiter_;
    /// Accepted, or an answer began or finished leaving.
    MonoTime lastProgress_;
    /// Since when the connection has waited for a request, holding none of one; none while a request
    /// is in progress.
    std::optional<MonoTime> idleSince_;
    /// Accepted only to be told that the server is full.
    bool refused_ = false;
    /// Answered and half-closed, the socket kept open (and the connection held) to drain the peer's
    /// bytes since `lingerSince_`; `closed_` holds too: nothing more is read or answered.
    bool lingering_ = false;
    MonoTime lingerSince_;
    std::size_t lingeredBytes_ = 0;
    std::shared_ptr<LoopbackConnection> lingerPin_;
};

}  // namespace fw
