// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "Foundation/Time.hpp"

namespace fw {

/// The network thread of one server: its own event loop, kept alive by a work guard until the object
/// goes. Sockets of the server live on it; their events are handed to the main queue or handled
/// there. Going, it closes every socket on its thread first, so connections that main-queue work
/// still holds touch nothing of it afterwards.
class NetworkThread {
public:
    /// `name` names the thread (its first 15 bytes).
    explicit NetworkThread(const std::string& name);
    ~NetworkThread();
    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    /// Closes every connection that, by `now`, has for `timeout` neither sent a whole request since
    /// it was accepted or last answered, nor taken any of the answers it is being sent, and every one
    /// that has drained its peer's last bytes for the drain's time. Thread: any.
    void closeStale(MonoTime now, Duration timeout);

    struct Context;
    const std::shared_ptr<Context>& context() noexcept { return context_; }
    /// Runs `work` on the network thread of `context`, unless that thread has gone or is going.
    /// Thread: any.
    static void dispatch(const std::weak_ptr<Context>& context, std::function<void()> work);

private:
    std::shared_ptr<Context> context_;
    std::thread thread_;
};

}  // namespace fw
