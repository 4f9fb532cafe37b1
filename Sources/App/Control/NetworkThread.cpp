// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/NetworkThread.hpp"

#include <pthread.h>

#include "App/Control/NetworkContext.hpp"

namespace fw {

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
        for (const auto& entry : context->connections) {
            const auto connection = entry.lock();
            if (!connection || connection->closed_ || now - connection->lastProgress_ < timeout) continue;
            // An answer still being made is not the peer's delay.
            if (connection->outstanding() == 0 || connection->writing_) connection->closeSocket();
        }
    });
}

}  // namespace fw
