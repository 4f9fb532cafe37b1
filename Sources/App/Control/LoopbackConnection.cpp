// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/LoopbackConnection.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "App/Control/NetworkContext.hpp"
#include "Foundation/Clock.hpp"

namespace fw {

LoopbackConnection::LoopbackConnection(const std::shared_ptr<NetworkThread::Context>& context,
                                       std::unique_ptr<Socket> socket)
    : context_(context), lastProgress_(Clock::now()), idleSince_(lastProgress_) {
    // The socket leaves asio's loop for the thread's poller, which watches every connection at once.
    std::error_code error;
    socket->socket.non_blocking(true, error);
    if (!error) fd_ = socket->socket.release(error);
    if (error) {
        fd_ = -1;
        closed_ = true;
    }
}

LoopbackConnection::~LoopbackConnection() {
    if (fd_ >= 0) ::close(fd_);
}

template <typename Work>
void LoopbackConnection::onNetwork(Work work) {
    if (const auto context = context_.lock())
        asio::post(context->io, [self = shared_from_this(), weak = context_, work = std::move(work)]() mutable {
            const auto context = weak.lock();
            if (context && !context->stopping) work(*self);
        });
}

void LoopbackConnection::dispatch(std::function<void()> work) {
    onNetwork([work = std::move(work)](LoopbackConnection&) { work(); });
}

void LoopbackConnection::closeSocket() {
    closed_ = true;
    lingering_ = false;
    // A waiter for room is released, not resumed: nothing more is read or answered.
    auto waiter = std::move(drainWaiter_);
    drainWaiter_ = nullptr;
    if (fd_ < 0) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    fd_ = -1;
    // A send under way ends unfinished, as a failed one does.
    if (writing_) {
        writing_ = false;
        sending_.clear();
        std::lock_guard lock(mutex_);
        queuedBytes_ -= writingBytes_;
        sent_ = writingUpTo_;
    }
    endPendingRead(std::move(lingerPin_));
}

void LoopbackConnection::endPendingRead(std::shared_ptr<LoopbackConnection> held) {
    if (!reader_ && !readPin_ && !writePin_ && !held) return;
    auto pins = std::make_tuple(std::move(readPin_), std::move(writePin_), std::move(held));
    if (const auto context = context_.lock())
        asio::post(context->io, [pins = std::move(pins), reader = std::exchange(reader_, nullptr)] {
            if (reader) reader({}, true);
        });
}

void LoopbackConnection::closeAfterAnswers() {
    // Once the peer's stream has ended nothing of its can arrive unread: closing sends no reset.
    if (ended_ || fd_ < 0 || ::shutdown(fd_, SHUT_WR) != 0) return closeSocket();
    // The end of this side follows the answers; the peer reads them and closes in turn.
    closed_ = true;
    lingering_ = true;
    drainWaiter_ = nullptr;
    held_.clear();
    lingerSince_ = Clock::now();
    // Drained, it is as good as idle: a newcomer may take its place once it has waited a while.
    idleSince_ = lingerSince_;
    lingerPin_ = shared_from_this();
    endPendingRead(nullptr);
    // Known to hold nothing, the socket is read when the poller tells that something came.
    if (readable_) drainLingering();
}

namespace {

/// Reads what has come, again when interrupted. `pending` gets what the socket still holds after the
/// read (its bytes, or 1 for the end of the stream alone), or -1 where the system does not tell.
ssize_t receive(int fd, char* into, std::size_t size, int& pending) {
    iovec part{into, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    ssize_t n;
    do {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        n = ::recvmsg(fd, &message, 0);
    } while (n < 0 && errno == EINTR);
    pending = -1;
    if (n >= 0)
        for (cmsghdr* note = CMSG_FIRSTHDR(&message); note; note = CMSG_NXTHDR(&message, note))
            if (note->cmsg_level == SOL_TCP && note->cmsg_type == TCP_CM_INQ)
                std::memcpy(&pending, CMSG_DATA(note), sizeof pending);
    return n;
}

bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

}  // namespace

void LoopbackConnection::drainLingering() {
    if (readBuffer_.size() < 16384) readBuffer_.resize(16384);
    while (lingering_) {
        const ssize_t n = ::recv(fd_, readBuffer_.data(), readBuffer_.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        // Drained: the poller tells when more comes.
        if (n < 0 && wouldBlock()) return;
        if (n > 0 && (lingeredBytes_ += static_cast<std::size_t>(n)) <= maxLingerBytes) continue;
        // The peer's end, a failed socket, or more than a client finishing its last request sends.
        return closeSocket();
    }
}

void LoopbackConnection::ready(std::uint32_t events) {
    if (lingering_) return drainLingering();
    if (closed_) return;
    if ((events & EPOLLRDHUP) != 0) peerShut_ = true;
    if ((events & (EPOLLIN | EPOLLERR | EPOLLHUP)) != 0) {
        readable_ = true;
        readNow();
    }
    if ((events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) != 0 && writing_ && !closed_) sendMore();
}

void LoopbackConnection::read(std::size_t maxBytes, ReadHandler handler) {
    if (closed_ || fd_ < 0) return;
    reader_ = std::move(handler);
    readLimit_ = std::max<std::size_t>(maxBytes, 1);
    readPin_ = shared_from_this();
    // What is in hand is handed over from the loop, not from here: a caller reading again from its
    // handler would otherwise go deeper with every read.
    if (readable_ || ended_ || !held_.empty()) onNetwork([](LoopbackConnection& connection) { connection.readNow(); });
}

void LoopbackConnection::readNow() {
    if (!reader_ || closed_) return;
    std::string bytes;
    bool finished = false;
    if (!held_.empty()) {
        if (held_.size() <= readLimit_) {
            bytes.swap(held_);
        } else {
            bytes = held_.substr(0, readLimit_);
            held_.erase(0, readLimit_);
        }
    } else if (ended_) {
        finished = true;
    } else {
        if (!readable_) return;
        // One buffer for every read of the connection: only the bytes that came are copied out.
        if (readBuffer_.size() < readLimit_) readBuffer_.resize(readLimit_);
        int pending = -1;
        const ssize_t n = receive(fd_, readBuffer_.data(), readLimit_, pending);
        if (n < 0 && wouldBlock()) {
            // Drained: the poller tells when more comes.
            readable_ = false;
            return;
        }
        if (n <= 0) {
            ended_ = finished = true;
        } else {
            bytes.assign(readBuffer_.data(), static_cast<std::size_t>(n));
            noteLeft(pending, static_cast<std::size_t>(n) == readLimit_);
        }
    }
    if (!bytes.empty()) idleSince_.reset();
    const auto pin = std::move(readPin_);
    std::exchange(reader_, nullptr)(std::move(bytes), finished);
}

void LoopbackConnection::noteLeft(int pending, bool filled) {
    // Without the system's word, a read that found less than it could take found the socket drained,
    // or stopped at the end of the stream, which the next read finds without the poller telling again.
    readable_ = pending >= 0 ? pending > 0 : filled || peerShut_;
}

std::uint64_t LoopbackConnection::reserve() {
    std::lock_guard lock(mutex_);
    return nextPlace_++;
}

void LoopbackConnection::fill(std::uint64_t place, std::string bytes, bool close, bool lastSoFar) {
    fill(place, std::make_shared<const std::string>(std::move(bytes)), close, lastSoFar);
}

void LoopbackConnection::fill(std::uint64_t place, Bytes bytes, bool close, bool lastSoFar) {
    {
        std::lock_guard lock(mutex_);
        queuedBytes_ += bytes->size();
        ready_.emplace(place, Answer{std::move(bytes), close, lastSoFar});
    }
    // An answer made on the network thread itself goes out without another trip through its loop.
    if (const auto context = context_.lock(); context && context->io.get_executor().running_in_this_thread()) {
        if (!context->stopping) sendReady();
        return;
    }
    onNetwork([](LoopbackConnection& connection) { connection.sendReady(); });
}

void LoopbackConnection::finish() {
    std::optional<std::uint64_t> closingPlace;
    {
        // The last answer still to go out carries the close; one already under way is followed by it.
        std::lock_guard lock(mutex_);
        if (nextToSend_ < nextPlace_)
            lastPlace_ = nextPlace_ - 1;
        else
            closingPlace = nextPlace_++;
    }
    if (closingPlace) return fill(*closingPlace, std::string(), true);
    sendReady();
}

void LoopbackConnection::awaitingRequest() { idleSince_ = Clock::now(); }

bool LoopbackConnection::peerFinished() {
    if (closed_ || fd_ < 0) return true;
    // Bytes that came first are another request; the end of the stream alone is the end.
    if (!held_.empty()) return false;
    if (ended_) return true;
    // Asked even when the read that brought the request found nothing behind it a moment ago: the end
    // of the stream may have come since, and the answer must then say that the connection closes.
    // Whatever has come is read now, so that the next read needs no call of its own.
    if (readBuffer_.empty()) readBuffer_.resize(16384);
    int pending = -1;
    const ssize_t n = receive(fd_, readBuffer_.data(), readBuffer_.size(), pending);
    if (n > 0) {
        held_.assign(readBuffer_.data(), static_cast<std::size_t>(n));
        noteLeft(pending, static_cast<std::size_t>(n) == readBuffer_.size());
        return false;
    }
    if (n < 0 && wouldBlock()) {
        readable_ = false;
        return false;
    }
    // The end of the stream; a failed socket fails the send that follows.
    ended_ = true;
    return n == 0;
}

void LoopbackConnection::probePeer(std::string bytes, std::function<void(bool)> done) {
    if (closed_ || fd_ < 0) return done(false);
    fill(reserve(), std::move(bytes), false);
    checkPeer(std::chrono::milliseconds(1), std::move(done));
}

void LoopbackConnection::checkPeer(std::chrono::milliseconds wait, std::function<void(bool)> done) {
    // A peer that only ended its sending side acknowledges what it is sent; one that closed altogether
    // answers with a reset. Looked at again, less and less often, for about a second.
    const auto context = context_.lock();
    if (!context) return done(false);
    auto timer = std::make_shared<asio::steady_timer>(context->io, wait);
    timer->async_wait([self = shared_from_this(), timer, wait, done = std::move(done)](std::error_code) mutable {
        if (self->closed_ || self->fd_ < 0) return done(false);
        const int fd = self->fd_;
        int error = 0;
        socklen_t errorSize = sizeof error;
        pollfd p{fd, POLLOUT, 0};
        if ((::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0) ||
            (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &errorSize) == 0 && error != 0))
            return done(false);
        tcp_info info{};
        socklen_t infoSize = sizeof info;
        if (self->outstanding() == 0 && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &infoSize) == 0 &&
            info.tcpi_unacked == 0)
            return done(true);
        if (wait >= std::chrono::milliseconds(512)) return done(false);
        self->checkPeer(wait * 2, std::move(done));
    });
}

void LoopbackConnection::cancel() {
    onNetwork([](LoopbackConnection& connection) { connection.closeSocket(); });
}

std::uint64_t LoopbackConnection::outstanding() {
    std::lock_guard lock(mutex_);
    return nextPlace_ - sent_;
}

bool LoopbackConnection::backlogged() {
    std::lock_guard lock(mutex_);
    return nextPlace_ - sent_ > maxQueuedAnswers || queuedBytes_ > maxQueuedBytes;
}

void LoopbackConnection::whenDrained(std::function<void()> resume) {
    if (closed_) return;
    drainWaiter_ = std::move(resume);
    wakeDrainWaiter();
}

void LoopbackConnection::wakeDrainWaiter() {
    if (!drainWaiter_ || backlogged()) return;
    auto resume = std::move(drainWaiter_);
    drainWaiter_ = nullptr;
    resume();
}

void LoopbackConnection::sayClosing(Bytes& message) {
    static constexpr std::string_view keep = "\r\nConnection: keep-alive\r\n";
    static constexpr std::string_view close = "\r\nConnection: close\r\n";
    const std::string_view head = std::string_view(*message).substr(0, message->find("\r\n\r\n") + 2);
    const std::size_t at = head.find(keep);
    if (at == std::string_view::npos) return;
    // The bytes may be shared with other connections: this one gets its own.
    auto closing = std::make_shared<std::string>(*message);
    closing->replace(at, keep.size(), close);
    message = std::move(closing);
    queuedBytes_ -= keep.size() - close.size();
}

void LoopbackConnection::sendReady() {
    // Answers wait while others are under way: whether the peer has finished is told as they go out.
    if (closed_ || writing_) return;
    {
        // Only a run of answers from the next place on may leave; later ones wait for the gap to fill.
        std::lock_guard lock(mutex_);
        while (!closeAfterWrite_) {
            const auto next = ready_.find(nextToSend_);
            if (next == ready_.end()) break;
            Answer& answer = next->second;
            // The answer to the last request so far ends the connection when the peer has ended its
            // stream after that request, though no read has told yet.
            const bool last = lastPlace_ == nextToSend_ ||
                              (!answer.close && answer.lastSoFar && nextToSend_ + 1 == nextPlace_ && peerFinished());
            if (last && !answer.close) sayClosing(answer.bytes);
            closeAfterWrite_ = answer.close || last;
            if (!answer.bytes->empty()) outgoing_.push_back(std::move(answer.bytes));
            ready_.erase(next);
            ++nextToSend_;
        }
    }
    // What was read ahead goes to a read that waits for it.
    if (reader_ && (!held_.empty() || ended_)) onNetwork([](LoopbackConnection& connection) { connection.readNow(); });
    writeNext();
}

void LoopbackConnection::writeNext() {
    if (outgoing_.empty()) {
        {
            // Answers without bytes (the end of a half-closed connection) are sent at once.
            std::lock_guard lock(mutex_);
            sent_ = nextToSend_;
        }
        if (closeAfterWrite_) return closeAfterAnswers();
        return wakeDrainWaiter();
    }
    writing_ = true;
    lastProgress_ = Clock::now();
    sending_.swap(outgoing_);
    outgoing_.clear();
    sendingOffset_ = 0;
    writingBytes_ = 0;
    for (const Bytes& answer : sending_) writingBytes_ += answer->size();
    {
        std::lock_guard lock(mutex_);
        writingUpTo_ = nextToSend_;
    }
    sendMore();
}

void LoopbackConnection::sendMore() {
    const auto self = shared_from_this();
    bool failed = false;
    while (!closed_) {
        // The answers under way in one call, as many as fit in its list.
        std::array<iovec, 16> parts{};
        std::size_t count = 0;
        std::size_t skip = sendingOffset_;
        for (const Bytes& answer : sending_) {
            if (skip >= answer->size()) {
                skip -= answer->size();
                continue;
            }
            if (count == parts.size()) break;
            parts[count++] = {const_cast<char*>(answer->data()) + skip, answer->size() - skip};
            skip = 0;
        }
        if (count == 0) break;
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = count;
        // Taken before the call: the peer may read, and its side go on, before this thread does.
        const MonoTime sentAt = Clock::now();
        const ssize_t n = ::sendmsg(fd_, &message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && wouldBlock()) {
            // The poller tells when there is room again; the connection is held until then.
            writePin_ = self;
            return;
        }
        if (n < 0) {
            failed = true;
            break;
        }
        sendingOffset_ += static_cast<std::size_t>(n);
        lastProgress_ = sentAt;
    }
    if (closed_) return;
    writing_ = false;
    writePin_.reset();
    sending_.clear();
    {
        std::lock_guard lock(mutex_);
        queuedBytes_ -= writingBytes_;
        sent_ = writingUpTo_;
    }
    // A failed send ends the connection, keep-alive or not.
    if (failed) return closeSocket();
    sendReady();
}

}  // namespace fw
