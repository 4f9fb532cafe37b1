// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/LoopbackListener.hpp"

#include <pthread.h>

#include <asio.hpp>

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
    thread_ = std::thread([context = context_, name] {
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
        context->io.run();
    });
}

NetworkThread::~NetworkThread() {
    // Close every socket on the network thread; the loop then runs out of work and ends.
    asio::post(context_->io, [context = context_] {
        context->stopping = true;
        for (const auto& weak : context->connections)
            if (const auto connection = weak.lock()) connection->closeSocket();
        context->connections.clear();
    });
    context_->guard.reset();
    thread_.join();
}

struct LoopbackConnection::Socket {
    asio::ip::tcp::socket socket;
};

LoopbackConnection::LoopbackConnection(const std::shared_ptr<NetworkThread::Context>& context,
                                       std::unique_ptr<Socket> socket)
    : context_(context), socket_(std::move(socket)) {}

LoopbackConnection::~LoopbackConnection() = default;

template <typename Work>
void LoopbackConnection::onNetwork(Work work) {
    if (const auto context = context_.lock())
        asio::post(context->io, [self = shared_from_this(), context, work = std::move(work)]() mutable {
            if (!context->stopping) work(*self);
        });
}

void LoopbackConnection::closeSocket() {
    closed_ = true;
    if (!socket_) return;
    std::error_code ignored;
    socket_->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_->socket.close(ignored);
    socket_.reset();
}

void LoopbackConnection::read(std::size_t maxBytes, ReadHandler handler) {
    onNetwork([maxBytes, handler = std::move(handler)](LoopbackConnection& connection) mutable {
        auto self = connection.shared_from_this();
        if (self->closed_) return;
        auto buffer = std::make_shared<std::string>(maxBytes, '\0');
        self->socket_->socket.async_read_some(
            asio::buffer(*buffer), [self, buffer, handler = std::move(handler)](std::error_code error, std::size_t n) {
                buffer->resize(n);
                const bool finished = static_cast<bool>(error);
                DispatchQueue::main().async([self, buffer, finished, handler] { handler(std::move(*buffer), finished); });
            });
    });
}

std::uint64_t LoopbackConnection::reserve() {
    std::lock_guard lock(mutex_);
    return nextPlace_++;
}

void LoopbackConnection::fill(std::uint64_t place, std::string bytes, bool close) {
    {
        std::lock_guard lock(mutex_);
        ready_.emplace(place, std::pair{std::move(bytes), close});
    }
    onNetwork([](LoopbackConnection& connection) { connection.sendReady(); });
}

void LoopbackConnection::cancel() {
    onNetwork([](LoopbackConnection& connection) { connection.closeSocket(); });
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
        if (closeAfterWrite_) closeSocket();
        return;
    }
    writing_ = true;
    auto message = std::make_shared<std::string>(std::move(outgoing_));
    outgoing_.clear();
    asio::async_write(socket_->socket, asio::buffer(*message),
                      [self = shared_from_this(), message](std::error_code error, std::size_t) {
                          self->writing_ = false;
                          // A failed send ends the connection, keep-alive or not.
                          if (error) return self->closeSocket();
                          self->sendReady();
                      });
}

struct LoopbackListener::Acceptor {
    explicit Acceptor(const std::shared_ptr<NetworkThread::Context>& context)
        : context(context), acceptor(context->io) {}
    std::shared_ptr<NetworkThread::Context> context;
    asio::ip::tcp::acceptor acceptor;
    ConnectionHandler onConnection;

    void acceptNext(std::shared_ptr<Acceptor> self) {
        acceptor.async_accept([self](std::error_code error, asio::ip::tcp::socket socket) {
            if (error == asio::error::operation_aborted || !self->acceptor.is_open() || self->context->stopping) return;
            if (!error) {
                socket.set_option(asio::ip::tcp::no_delay(true));
                auto connection = std::make_shared<LoopbackConnection>(
                    self->context, std::make_unique<LoopbackConnection::Socket>(std::move(socket)));
                self->context->connections.push_back(connection);
                // Forget the connections that have gone, so the list stays as long as the open ones.
                std::erase_if(self->context->connections, [](const auto& weak) { return weak.expired(); });
                DispatchQueue::main().async([self, connection] { self->onConnection(connection); });
            }
            self->acceptNext(self);
        });
    }
};

LoopbackListener::LoopbackListener(NetworkThread& network, std::uint16_t port)
    : acceptor_(std::make_shared<Acceptor>(network.context())) {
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
    auto acceptor = acceptor_;
    asio::post(acceptor->context->io, [acceptor] {
        std::error_code ignored;
        acceptor->acceptor.close(ignored);
    });
}

void LoopbackListener::start(ConnectionHandler onConnection) {
    acceptor_->onConnection = std::move(onConnection);
    asio::post(acceptor_->context->io, [acceptor = acceptor_] { acceptor->acceptNext(acceptor); });
}

}  // namespace fw
