// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/NetworkThread.hpp"

#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "App/Control/NetworkContext.hpp"

namespace fw {

namespace {

int newEpollSet() {
    const int fd = ::epoll_create1(EPOLL_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
    return fd;
}

}  // namespace

NetworkThread::Context::Context() : poller(io, newEpollSet()) {}

void NetworkThread::Context::adopt(const std::shared_ptr<LoopbackConnection>& connection) {
    if (connection->closed_) return;
    connection->key_ = ++lastKey;
    epoll_event watched{};
    watched.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    watched.data.u64 = connection->key_;
    if (::epoll_ctl(poller.native_handle(), EPOLL_CTL_ADD, connection->fd_, &watched) != 0)
        return connection->closeSocket();
    // Every read then tells what the socket still holds, so that none is made only to find it empty.
    const int tell = 1;
    ::setsockopt(connection->fd_, SOL_TCP, TCP_INQ, &tell, sizeof tell);
    connections.emplace(connection->key_, connection);
    if (!polling) poll();
}

void NetworkThread::Context::poll() {
    polling = true;
    poller.async_wait(asio::posix::stream_descriptor::wait_read, [this](std::error_code error) {
        polling = false;
        if (error || stopping) return;
        takeTurn();
    });
}

void NetworkThread::Context::takeTurn() {
    std::array<epoll_event, 64> events{};
    const int count = ::epoll_wait(poller.native_handle(), events.data(), static_cast<int>(events.size()), 0);
    for (int i = 0; i < count && !stopping; ++i) {
        const auto found = connections.find(events[i].data.u64);
        if (found == connections.end()) continue;
        if (const auto connection = found->second.lock()) connection->ready(events[i].events);
    }
    if (stopping) return;
    if (count < static_cast<int>(events.size())) {
        // All told: the loop's descriptor is watched anew, which tells at once of sockets that became
        // ready meanwhile.
        return poll();
    }
    // More may be ready. They wait behind what else the loop has due — a newcomer to accept, a first
    // read, an answer made elsewhere — as sockets not yet told wait behind those just told: with
    // every connection busy, a turn for all would otherwise never end.
    polling = true;
    asio::post(io, [this] {
        polling = false;
        if (!stopping) takeTurn();
    });
}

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
        for (const auto& [key, weak] : context->connections)
            if (const auto connection = weak.lock()) connection->closeSocket();
        context->connections.clear();
        std::error_code ignored;
        context->poller.cancel(ignored);
    });
    context_->guard.reset();
    thread_.join();
}

void NetworkThread::dispatch(const std::weak_ptr<Context>& context, std::function<void()> work) {
    const auto alive = context.lock();
    if (!alive) return;
    asio::post(alive->io, [context, work = std::move(work)] {
        const auto running = context.lock();
        if (running && !running->stopping) work();
    });
}

void NetworkThread::closeStale(MonoTime now, Duration timeout) {
    asio::post(context_->io, [weak = std::weak_ptr<Context>(context_), now, timeout] {
        const auto context = weak.lock();
        if (!context || context->stopping) return;
        for (const auto& [key, entry] : context->connections) {
            const auto connection = entry.lock();
            if (!connection) continue;
            if (connection->lingering_) {
                if (now - connection->lingerSince_ >= LoopbackConnection::lingerTime) connection->closeSocket();
                continue;
            }
            if (connection->closed_ || now - connection->lastProgress_ < timeout) continue;
            // An answer still being made is not the peer's delay.
            if (connection->outstanding() == 0 || connection->writing_) connection->closeSocket();
        }
    });
}

}  // namespace fw
