// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/LoopbackConnection.hpp"

#include <poll.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "App/Control/NetworkContext.hpp"
#include "Foundation/Clock.hpp"

namespace fw {

LoopbackConnection::LoopbackConnection(const std::shared_ptr<NetworkThread::Context>& context,
                                       std::unique_ptr<Socket> socket)
    : context_(context), socket_(std::move(socket)), lastProgress_(Clock::now()), idleSince_(lastProgress_) {}

LoopbackConnection::~LoopbackConnection() = default;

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
    // A waiter for room is released, not resumed: nothing more is read or answered.
    auto waiter = std::move(drainWaiter_);
    drainWaiter_ = nullptr;
    if (!socket_) return;
    std::error_code ignored;
    socket_->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_->socket.close(ignored);
    socket_.reset();
}

void LoopbackConnection::startRead(std::size_t maxBytes, std::function<void(std::string, bool)> delivered) {
    if (closed_ || !socket_) return;
    // One buffer for every read of the connection: only the bytes that came are copied out.
    if (readBuffer_.size() < maxBytes) readBuffer_.resize(maxBytes);
    socket_->socket.async_read_some(
        asio::buffer(readBuffer_.data(), maxBytes),
        [self = shared_from_this(), delivered = std::move(delivered)](std::error_code error, std::size_t n) {
            if (n > 0) self->idleSince_.reset();
            delivered(std::string(self->readBuffer_.data(), n), static_cast<bool>(error));
        });
}

void LoopbackConnection::read(std::size_t maxBytes, ReadHandler handler) {
    startRead(maxBytes, std::move(handler));
}

std::uint64_t LoopbackConnection::reserve() {
    std::lock_guard lock(mutex_);
    return nextPlace_++;
}

void LoopbackConnection::fill(std::uint64_t place, std::string bytes, bool close, bool lastSoFar) {
    {
        std::lock_guard lock(mutex_);
        queuedBytes_ += bytes.size();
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
    if (closingPlace) return fill(*closingPlace, {}, true);
    sendReady();
}

void LoopbackConnection::awaitingRequest() { idleSince_ = Clock::now(); }

bool LoopbackConnection::peerFinished() const {
    if (closed_ || !socket_) return true;
    // A peek that finds the end of the stream and no byte before it: bytes not read yet would be
    // another request.
    char next = 0;
    return ::recv(socket_->socket.native_handle(), &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

void LoopbackConnection::probePeer(std::string bytes, std::function<void(bool)> done) {
    if (closed_ || !socket_) return done(false);
    fill(reserve(), std::move(bytes), false);
    checkPeer(std::chrono::milliseconds(1), std::move(done));
}

void LoopbackConnection::checkPeer(std::chrono::milliseconds wait, std::function<void(bool)> done) {
    // A peer that only ended its sending side acknowledges what it is sent; one that closed altogether
    // answers with a reset. Looked at again, less and less often, for about a second.
    auto timer = std::make_shared<asio::steady_timer>(socket_->socket.get_executor(), wait);
    timer->async_wait([self = shared_from_this(), timer, wait, done = std::move(done)](std::error_code) mutable {
        if (self->closed_ || !self->socket_) return done(false);
        const int fd = self->socket_->socket.native_handle();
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

void LoopbackConnection::sayClosing(std::string& message) {
    static constexpr std::string_view keep = "\r\nConnection: keep-alive\r\n";
    static constexpr std::string_view close = "\r\nConnection: close\r\n";
    const std::string_view head = std::string_view(message).substr(0, message.find("\r\n\r\n") + 2);
    const std::size_t at = head.find(keep);
    if (at == std::string_view::npos) return;
    message.replace(at, keep.size(), close);
    queuedBytes_ -= keep.size() - close.size();
}

void LoopbackConnection::sendReady() {
    if (closed_) return;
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
            // The usual single answer is moved rather than copied.
            if (outgoing_.empty())
                outgoing_ = std::move(answer.bytes);
            else
                outgoing_ += answer.bytes;
            ready_.erase(next);
            ++nextToSend_;
        }
    }
    if (!writing_) writeNext();
}

void LoopbackConnection::writeNext() {
    if (outgoing_.empty()) {
        {
            // Answers without bytes (the end of a half-closed connection) are sent at once.
            std::lock_guard lock(mutex_);
            sent_ = nextToSend_;
        }
        if (closeAfterWrite_) return closeSocket();
        return wakeDrainWaiter();
    }
    writing_ = true;
    lastProgress_ = Clock::now();
    auto message = std::make_shared<std::string>(std::move(outgoing_));
    outgoing_.clear();
    {
        std::lock_guard lock(mutex_);
        writingUpTo_ = nextToSend_;
    }
    writingBytes_ = message->size();
    writeFrom(std::move(message), 0);
}

void LoopbackConnection::writeFrom(std::shared_ptr<const std::string> message, std::size_t offset) {
    // Each part is sent here rather than by asio's composed write: that one goes on to the next part on
    // its own, and would touch a socket that was closed and released while the part was under way.
    socket_->socket.async_write_some(
        asio::buffer(message->data() + offset, message->size() - offset),
        [self = shared_from_this(), message, offset](std::error_code error, std::size_t n) {
            if (!error && !self->closed_ && offset + n < message->size())
                return self->writeFrom(message, offset + n);
            self->writing_ = false;
            self->lastProgress_ = Clock::now();
            {
                std::lock_guard lock(self->mutex_);
                self->queuedBytes_ -= self->writingBytes_;
                self->sent_ = self->writingUpTo_;
            }
            // A failed send ends the connection, keep-alive or not.
            if (error) return self->closeSocket();
            self->sendReady();
        });
}

}  // namespace fw
