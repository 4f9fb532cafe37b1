// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "FerrowaveCore/AirPlay/AirPlayBrowser.hpp"
#include "FerrowaveCore/AirPlay/AirPlayDeviceInfo.hpp"

namespace fw {

class DispatchQueue;

/// The AirPlay receivers on the local network whose IPv4 address is known: each service the browser
/// reports with a readable identity is probed for its address (at most 6 s) and listed once it has one,
/// for as long as the browser keeps reporting it. A failed probe is tried again at the next report
/// that still names the service; one announced anew is probed again, listed as it was meanwhile.
///
/// Browser results, probes and `onChange` run on the discovery's serial queue
/// ("design.kelvane.Ferrowave.airplay-discovery"); the lists are read from any thread under a lock.
class AirPlayDiscovery {
public:
    struct Endpoint {
        AirPlayDeviceInfo info;
        /// Dotted IPv4 address.
        std::string host;
        /// The RTSP port.
        std::uint16_t port = 0;
        /// The browser's announcement it was resolved for: a new one when the receiver is announced anew.
        std::uint64_t announcement = 0;
        friend bool operator==(const Endpoint&, const Endpoint&) = default;
    };
    using MakeBrowser = std::function<std::unique_ptr<AirPlayBrowser>()>;

    static constexpr double probeTimeoutSeconds = 6;

    /// Idle until start(); `makeBrowser` is called by the first start() (the Avahi browser when none is
    /// given).
    explicit AirPlayDiscovery(MakeBrowser makeBrowser = makeAvahiAirPlayBrowser);
    virtual ~AirPlayDiscovery();
    AirPlayDiscovery(const AirPlayDiscovery&) = delete;
    AirPlayDiscovery& operator=(const AirPlayDiscovery&) = delete;

    /// Called with the sorted list after it may have changed, on the discovery's queue, without the
    /// lock. Set before start().
    std::function<void(std::vector<Endpoint>)> onChange;

    /// Starts browsing; later calls do nothing. Thread: any.
    void start();

    /// The listed receivers by name (as a reader orders them, case ignored). Thread: any.
    std::vector<Endpoint> endpoints() const;
    /// The listed receiver with exactly this device id; never waits for the network. Virtual so that
    /// tests of its users can answer from a table. Thread: any.
    virtual std::optional<Endpoint> endpoint(const std::string& deviceID) const;

private:
    void handle(const std::vector<AirPlayBrowser::Result>& results);
    void probe(const std::string& name, const AirPlayDeviceInfo& info, std::uint64_t announcement);
    void probed(const std::string& name, const AirPlayDeviceInfo& info, std::uint64_t announcement,
                const std::optional<std::string>& host, std::optional<std::uint16_t> port);
    void notify();

    MakeBrowser makeBrowser_;
    mutable std::mutex lock_;
    // Guarded by lock_:
    std::map<std::string, Endpoint> resolved_;
    std::set<std::string> pending_;
    bool started_ = false;
    // Destroyed in the reverse order: the browser stops calling first, then the queue ends.
    std::unique_ptr<DispatchQueue> queue_;
    std::unique_ptr<AirPlayBrowser> browser_;
};

}  // namespace fw
