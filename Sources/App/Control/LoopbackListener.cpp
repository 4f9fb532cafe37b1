// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/LoopbackListener.hpp"

#include <cerrno>

#include "App/Control/NetworkContext.hpp"
#include "Foundation/Clock.hpp"

namespace fw {

struct ListenerAcceptor {
    ListenerAcceptor(const std::shared_ptr<NetworkThread::Context>& context,
                     std::shared_ptr<ConnectionBudget::Share> share)
        : context(context), acceptor(context->io), backoff(context->io), share(std::move(share)) {}

    // Weak: the pending accept holds this object, which must not hold the loop that holds the accept.
    std::weak_ptr<NetworkThread::Context> context;
    asio::ip::tcp::acceptor acceptor;
    asio::steady_timer backoff;
    std::shared_ptr<ConnectionBudget::Share> share;
    LoopbackListener::ConnectionHandler onConnection;
    std::string refusal;

    /// Closes the connection that has waited longest for a request, if it has waited long enough and
    /// owes no answer.
    static bool closeLongestIdle(NetworkThread::Context& context) {
        const MonoTime now = Clock::now();
        std::shared_ptr<LoopbackConnection> longest;
        for (const auto& [key, weak] : context.connections) {
            const auto connection = weak.lock();
            if (!connection || !connection->holdsSocket() || connection->refused_ || !connection->idleSince_ ||
                now - *connection->idleSince_ < LoopbackListener::idleBeforeReplaced || connection->outstanding() != 0)
                continue;
            if (!longest || *connection->idleSince_ < *longest->idleSince_) longest = connection;
        }
        if (!longest) return false;
        longest->closeSocket();
        return true;
    }

    static bool outOfDescriptors(const std::error_code& error) {
        return error == asio::error::no_descriptors || error.value() == ENFILE || error.value() == ENOBUFS ||
               error.value() == ENOMEM;
    }

    /// Tells a newcomer there is no room once its request has come (closing at once would leave a
    /// client that already sent one with a reset instead of an answer). With too many being told, the
    /// one that has waited longest without sending anything makes way.
    void refuse(NetworkThread::Context& context, std::shared_ptr<LoopbackConnection> connection,
                std::size_t refusing) {
        if (refusing >= LoopbackListener::maxRefusing) {
            std::shared_ptr<LoopbackConnection> oldest;
            for (const auto& [key, weak] : context.connections)
                if (const auto c = weak.lock(); c && c->refused_ && c->holdsSocket() && c->outstanding() == 0 &&
                                                (!oldest || c->lastProgress_ < oldest->lastProgress_))
                    oldest = c;
            if (!oldest) return connection->closeSocket();
            oldest->closeSocket();
        }
        connection->refused_ = true;
        context.adopt(connection);
        connection->read(16384, [connection, bytes = refusal](const std::string& request, bool) {
            if (request.empty()) return connection->closeSocket();
            connection->fill(connection->reserve(), bytes, true);
        });
    }

    void acceptNext(const std::shared_ptr<ListenerAcceptor>& self) {
        acceptor.async_accept([self](std::error_code error, asio::ip::tcp::socket socket) {
            const auto context = self->context.lock();
            if (error == asio::error::operation_aborted || !self->acceptor.is_open() || !context || context->stopping)
                return;
            if (error) {
                // Out of descriptors, accepting again at once fails again at once: free one for the
                // newcomer, or, with none to free, wait a moment.
                if (!outOfDescriptors(error) || closeLongestIdle(*context)) return self->acceptNext(self);
                self->backoff.expires_after(std::chrono::milliseconds(50));
                self->backoff.async_wait([self](std::error_code waited) {
                    if (!waited && self->acceptor.is_open()) self->acceptNext(self);
                });
                return;
            }
            // Forget the connections that have gone, so the list stays as long as the open ones.
            std::size_t refusing = 0;
            std::erase_if(context->connections, [&](const auto& entry) {
                const auto connection = entry.second.lock();
                if (connection && connection->holdsSocket() && connection->refused_) ++refusing;
                return !connection || !connection->holdsSocket();
            });
            socket.set_option(asio::ip::tcp::no_delay(true));
            auto connection = std::make_shared<LoopbackConnection>(
                context, std::make_unique<LoopbackConnection::Socket>(std::move(socket)));
            if (context->connections.size() - refusing >= self->share->cap() && !closeLongestIdle(*context))
                self->refuse(*context, std::move(connection), refusing);
            else {
                context->adopt(connection);
                self->onConnection(std::move(connection));
            }
            self->acceptNext(self);
        });
    }
};

LoopbackListener::LoopbackListener(NetworkThread& network, std::uint16_t port,
                                   std::shared_ptr<ConnectionBudget::Share> share)
    : acceptor_(std::make_shared<ListenerAcceptor>(network.context(), std::move(share))) {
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

void LoopbackListener::start(ConnectionHandler onConnection, std::string refusal) {
    acceptor_->onConnection = std::move(onConnection);
    acceptor_->refusal = std::move(refusal);
    if (const auto context = acceptor_->context.lock())
        asio::post(context->io, [acceptor = acceptor_] { acceptor->acceptNext(acceptor); });
}

}  // namespace fw
