// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/LoopbackListener.hpp"

#include <pthread.h>

#include <cerrno>
#include <vector>

#include <asio.hpp>

#include "Foundation/Clock.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

struct NetworkThread::Context {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(io);
    /// Network thread only.
    std::vector<std::weak_ptr<LoopbackConnection>> connections;
    bool stopping = false;
};

NetworkThread::NetworkThread(const std::string& name) : context_(std::make_shared<Context>()) {
    thread_ = std::thread([context = context_.get(), name] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        context->io.run();
    });
}

NetworkThread::~NetworkThread() {
    // Close every socket on the network thread; the loop then runs out of work and ends. Work posted
    // afterwards holds the context only weakly, so it goes with the loop instead of keeping it alive.
    asio::post(context_->io, [context = context_.get()] {
        context->stopping = true;
        for (const auto& weak : context->connections)
            if (const auto connection = weak.lock()) connection->closeSocket();
        context->connections.clear();
    });
    context_->guard.reset();
    thread_.join();
}

void NetworkThread::closeStale(MonoTime now, Duration timeout) {
    asio::post(context_->io, [weak = std::weak_ptr<Context>(context_), now, timeout] {
        const auto context = weak.lock();
        if (!context || context->stopping) return;
        for (const auto& entry : context->connections) {
            const auto connection = entry.lock();
            if (!connection || connection->closed_ || now - connection->lastProgress_ < timeout) continue;
            // An answer still being made is not the peer's delay.
            if (connection->outstanding() == 0 || connection->writing_) connection->closeSocket();
        }
    });
}

struct LoopbackConnection::Socket {
    asio::ip::tcp::socket socket;
};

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
    asio::async_write(socket_->socket, asio::buffer(*message),
                      [self = shared_from_this(), message](std::error_code error, std::size_t) {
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

struct ListenerAcceptor {
    ListenerAcceptor(const std::shared_ptr<NetworkThread::Context>& context, std::size_t maxConnections)
        : context(context), acceptor(context->io), backoff(context->io), maxConnections(maxConnections) {}

    // Weak: the pending accept holds this object, which must not hold the loop that holds the accept.
    std::weak_ptr<NetworkThread::Context> context;
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer backoff;
    std::size_t maxConnections;
    LoopbackListener::ConnectionHandler onConnection;
    bool handOnMain = true;

    /// Closes the open connection that has waited longest for a request and owes no answer.
    static bool closeOldestWaiting(NetworkThread::Context& context) {
        std::shared_ptr<LoopbackConnection> oldest;
        for (const auto& weak : context.connections) {
            const auto connection = weak.lock();
            if (!connection || connection->closed_ || connection->outstanding() != 0) continue;
            if (!oldest || connection->lastProgress_ < oldest->lastProgress_) oldest = connection;
        }
        if (!oldest) return false;
        oldest->closeSocket();
        return true;
    }

    static bool outOfDescriptors(const std::error_code& error) {
        return error == asio::error::no_descriptors || error.value() == ENFILE || error.value() == ENOBUFS ||
               error.value() == ENOMEM;
    }

    void acceptNext(const std::shared_ptr<ListenerAcceptor>& self) {
        acceptor.async_accept([self](std::error_code error, asio::ip::tcp::socket socket) {
            const auto context = self->context.lock();
            if (error == asio::error::operation_aborted || !self->acceptor.is_open() || !context || context->stopping)
                return;
            if (error) {
                // Out of descriptors, accepting again at once fails again at once: free one for the
                // newcomer, or, with none to free, wait a moment.
                if (!outOfDescriptors(error) || closeOldestWaiting(*context)) return self->acceptNext(self);
                self->backoff.expires_after(std::chrono::milliseconds(50));
                self->backoff.async_wait([self](std::error_code waited) {
                    if (!waited && self->acceptor.is_open()) self->acceptNext(self);
                });
                return;
            }
            // Forget the connections that have gone, so the list stays as long as the open ones.
            std::erase_if(context->connections, [](const auto& weak) {
                const auto connection = weak.lock();
                return !connection || connection->closed_;
            });
            if (context->connections.size() >= self->maxConnections && !closeOldestWaiting(*context)) {
                std::error_code ignored;
                socket.close(ignored);
                return self->acceptNext(self);
            }
            socket.set_option(asio::ip::tcp::no_delay(true));
            auto connection = std::make_shared<LoopbackConnection>(
                context, std::make_unique<LoopbackConnection::Socket>(std::move(socket)));
            context->connections.push_back(connection);
            if (self->handOnMain)
                DispatchQueue::main().async([self, connection] { self->onConnection(connection); });
            else
                self->onConnection(connection);
            self->acceptNext(self);
        });
    }
};

LoopbackListener::LoopbackListener(NetworkThread& network, std::uint16_t port, std::size_t maxConnections)
    : acceptor_(std::make_shared<ListenerAcceptor>(network.context(), maxConnections)) {
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    auto& acceptor = acceptor_->acceptor;
    acceptor.open(endpoint.protocol());
    // Lets a relaunch bind while the last run's connections linger in TIME_WAIT; a port another
    // program listens on is still refused.
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    port_ = acceptor.local_endpoint().port();
}

LoopbackListener::~LoopbackListener() {
    // Closed on the network thread, where the pending accept runs.
    const auto context = acceptor_->context.lock();
    if (!context) return;
    asio::post(context->io, [acceptor = acceptor_] {
        std::error_code ignored;
        acceptor->acceptor.close(ignored);
        acceptor->backoff.cancel();
    });
}

void LoopbackListener::start(ConnectionHandler onConnection) {
    acceptor_->onConnection = std::move(onConnection);
    acceptor_->handOnMain = true;
    if (const auto context = acceptor_->context.lock())
        asio::post(context->io, [acceptor = acceptor_] { acceptor->acceptNext(acceptor); });
}

void LoopbackListener::startHere(ConnectionHandler onConnection) {
    acceptor_->onConnection = std::move(onConnection);
    acceptor_->handOnMain = false;
    if (const auto context = acceptor_->context.lock())
        asio::post(context->io, [acceptor = acceptor_] { acceptor->acceptNext(acceptor); });
}

}  // namespace fw
