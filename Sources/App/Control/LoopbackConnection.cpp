// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/LoopbackConnection.hpp"

#include "App/Control/NetworkContext.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

LoopbackConnection::LoopbackConnection(const std::shared_ptr<NetworkThread::Context>& context,
                                       std::unique_ptr<Socket> socket)
    : context_(context), socket_(std::move(socket)), lastProgress_(Clock::now()) {}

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
            delivered(std::string(self->readBuffer_.data(), n), static_cast<bool>(error));
        });
}

void LoopbackConnection::read(std::size_t maxBytes, ReadHandler handler) {
    onNetwork([maxBytes, handler = std::move(handler)](LoopbackConnection& connection) mutable {
        connection.startRead(maxBytes, [handler = std::move(handler)](std::string bytes, bool finished) {
            DispatchQueue::main().async(
                [handler, bytes = std::move(bytes), finished]() mutable { handler(std::move(bytes), finished); });
        });
    });
}

void LoopbackConnection::readHere(std::size_t maxBytes, ReadHandler handler) {
    startRead(maxBytes, std::move(handler));
}

std::uint64_t LoopbackConnection::reserve() {
    std::lock_guard lock(mutex_);
    return nextPlace_++;
}

void LoopbackConnection::fill(std::uint64_t place, std::string bytes, bool close) {
    {
        std::lock_guard lock(mutex_);
        queuedBytes_ += bytes.size();
        ready_.emplace(place, std::pair{std::move(bytes), close});
    }
    // An answer made on the network thread itself goes out without another trip through its loop.
    if (const auto context = context_.lock(); context && context->io.get_executor().running_in_this_thread()) {
        if (!context->stopping) sendReady();
        return;
    }
    onNetwork([](LoopbackConnection& connection) { connection.sendReady(); });
}

void LoopbackConnection::finish() { fill(reserve(), {}, true); }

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

void LoopbackConnection::sendReady() {
    if (closed_) return;
    {
        // Only a run of answers from the next place on may leave; later ones wait for the gap to fill.
        std::lock_guard lock(mutex_);
        while (!closeAfterWrite_) {
            const auto next = ready_.find(nextToSend_);
            if (next == ready_.end()) break;
            outgoing_ += next->second.first;
            closeAfterWrite_ = next->second.second;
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
