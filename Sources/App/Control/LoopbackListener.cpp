// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/LoopbackListener.hpp"

#include <cerrno>

#include "App/Control/NetworkContext.hpp"
#include "Foundation/DispatchQueue.hpp"

namespace fw {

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
