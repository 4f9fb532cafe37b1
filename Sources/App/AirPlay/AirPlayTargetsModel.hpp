// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FerrowaveCore/AirPlay/AirPlayDiscovery.hpp"
#include "Foundation/Signal.hpp"

namespace fw {

/// The AirPlay receivers the menus offer: the program's one discovery, started once, with its list
/// mirrored onto the main queue, and why a receiver cannot be used as an output.
/// Thread: main queue.
class AirPlayTargetsModel {
public:
    using Endpoint = AirPlayDiscovery::Endpoint;

    static AirPlayTargetsModel& shared();
    /// The program's discovery, made on first use; the patch stores resolve their receivers through it
    /// from the feeders' queues. Thread: any.
    static AirPlayDiscovery& discovery();

    /// A model of `discovery`, which must outlive it.
    explicit AirPlayTargetsModel(AirPlayDiscovery& discovery);
    AirPlayTargetsModel(const AirPlayTargetsModel&) = delete;
    AirPlayTargetsModel& operator=(const AirPlayTargetsModel&) = delete;

    /// Starts the discovery; later calls do nothing.
    void start();
    bool started() const noexcept { return started_; }
    /// The receivers the discovery reported last, sorted by name.
    const std::vector<Endpoint>& endpoints() const noexcept { return endpoints_; }
    /// The listed receiver with exactly this device id.
    std::optional<Endpoint> endpoint(const std::string& deviceID) const;

    Signal<> startedChanged;
    Signal<> endpointsChanged;

    /// Why the receiver cannot be an output ("braucht Kopplung (HomePod)", "dieser Mac",
    /// "kein unverschlüsseltes PCM"); nothing when it can. Thread: any.
    static std::optional<std::string> unsupportedReason(const Endpoint& endpoint);

private:
    void setEndpoints(std::vector<Endpoint> endpoints);

    AirPlayDiscovery& discovery_;
    bool started_ = false;
    std::vector<Endpoint> endpoints_;
    /// Lets the discovery's hops find out whether the model is still there.
    std::shared_ptr<AirPlayTargetsModel*> self_ = std::make_shared<AirPlayTargetsModel*>(this);
};

}  // namespace fw
