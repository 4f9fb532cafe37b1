// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "App/Control/ConnectionBudget.hpp"
#include "App/Control/DebugUIState.hpp"
#include "App/Control/MicAggregateProbe.hpp"
#include "App/DeviceStore/DevicesStore.hpp"
#include "Foundation/Time.hpp"

namespace fw {

class LoopbackConnection;

struct DebugServerOptions {
    /// Listen at all; the program reads "debugServerEnabled" once, at construction.
    std::optional<bool> enabled;
    std::uint16_t port = 43217;
    Duration retryDelay = std::chrono::seconds(1);
    /// How long a connection may take to send its request head.
    Duration readTimeout = std::chrono::seconds(2);
    /// The descriptors the server shares with the program's other servers for its clients.
    std::shared_ptr<ConnectionBudget> budget = ConnectionBudget::shared();
    /// What the user interface shows, asked on the main queue for every status report.
    std::function<DebugUIState()> ui = [] { return DebugUIState{}; };
    /// Starts the microphone probe without waiting for it, holding the slot until it has ended; by
    /// default on a thread of its own. May throw std::system_error.
    std::function<void(MicAggregateProbe::RunSlot)> startProbe = MicAggregateProbe::start;
};

/// The optional diagnostics server for developers and testers: plain HTTP on 127.0.0.1, one JSON
/// document per connection, then closed. It reports the whole live state, the ducking slots and the
/// log, and can start and stop patches, apply scenarios, edit a route, set a channel-pair count,
/// toggle an output or an input's hardware mute, and start the microphone probe.
///
/// It carries no token, so it answers only what a program on this machine or the user's own browser
/// asks directly: a request must name 127.0.0.1 or localhost with its port as its one Host (DNS
/// rebinding is refused), and carry no Origin, Referer or Sec-Fetch-Site that tells of a page of
/// another origin (an image, a followed link or a form of another site is refused, 403, and changes
/// nothing); no answer allows other origins.
///
/// Requests are read and checked on the server's network thread; what they ask is done on the main
/// queue one request at a time, and every status report asked for while one waits is the same one
/// build. A connection that ends without asking gets a report only if it can still read it.
/// Thread: main queue for every member.
class DebugServer {
public:
    using Options = DebugServerOptions;
    static constexpr int lastAttempt = 10;
    /// The most a request head may take, its ending blank line included; one that has not ended
    /// within it is refused (431) and never routed.
    static constexpr std::size_t maxRequestBytes = 8192;

    explicit DebugServer(DevicesStore& devices, Options options = {});
    ~DebugServer();
    DebugServer(const DebugServer&) = delete;
    DebugServer& operator=(const DebugServer&) = delete;

    std::optional<std::uint16_t> listeningPort() const;

    /// The answer body for a request line ("GET /start?name=Chat HTTP/1.1").
    std::string route(const std::string& requestLine);
    /// The status report, pretty-printed with sorted keys; "{}" without a device store.
    std::string statusJSON() const;
    /// The newest max(limit, 1) log entries, of one category when given, oldest first.
    static std::string logsJSON(int limit, const std::optional<std::string>& category);

    /// One query parameter: its text as sent (none when absent) and that text percent-decoded ("+"
    /// stays), none when an escape does not decode (a malformed "%" escape, bytes that are not UTF-8).
    struct Parameter {
        std::optional<std::string> text;
        std::optional<std::string> value;
    };
    static Parameter param(const std::string& target, const std::string& name);
    /// The first patch whose name contains the query's "name=" text, ignoring case.
    GraphStore* namedDevice(const std::string& target) const;
    /// Whether route() answers the request line with the status report. Thread: any.
    static bool asksForStatus(const std::string& requestLine);

private:
    struct Network;
    struct Session;
    struct Work;
    struct Shared;
    void start(int attempt);
    void retry(int attempt);

    DevicesStore::WeakRef devices_;
    Options options_;
    std::unique_ptr<Network> network_;
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

}  // namespace fw
