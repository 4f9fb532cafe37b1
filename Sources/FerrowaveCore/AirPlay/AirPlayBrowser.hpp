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

namespace fw {

/// Browses the local network for AirPlay receivers (Bonjour "_raop._tcp") and learns their
/// addresses: what AirPlayDiscovery needs of an mDNS stack.
class AirPlayBrowser {
public:
    struct Result {
        /// The full service name.
        std::string name;
        std::map<std::string, std::string> txt;
        /// Changes whenever the service is announced anew (a receiver restarted), even when nothing else
        /// of it changed and it was never seen missing.
        std::uint64_t announcement = 0;
        friend bool operator==(const Result&, const Result&) = default;
    };
    /// The complete set of services seen now.
    using Results = std::function<void(std::vector<Result>)>;
    /// The service's IPv4 address (dotted) and TCP port, or nothing.
    using Address = std::function<void(std::optional<std::string> host, std::optional<std::uint16_t> port)>;

    virtual ~AirPlayBrowser() = default;

    /// Starts browsing; `results` is called, from any thread, whenever the set may have changed.
    virtual void start(Results results) = 0;
    /// Tries to learn where the service `name` answers over IPv4; `completion` is called at most once,
    /// from any thread, or never (the caller bounds the wait).
    virtual void probe(const std::string& name, Address completion) = 0;
};

/// The browser of the running program, over the Avahi daemon (which it waits for when absent).
std::unique_ptr<AirPlayBrowser> makeAvahiAirPlayBrowser();

}  // namespace fw
