// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>

#include "FerrowaveCore/AirPlay/AirPlaySinkFeeder.hpp"

namespace fw {

/// The AirPlay receivers seen on the network, by device id. A running patch's feeders ask it for the
/// address of their receiver. Stores take it by reference, so tests hand them one with fixed answers.
class AirPlayDiscovery {
public:
    using Endpoint = AirPlaySinkFeeder::Endpoint;

    virtual ~AirPlayDiscovery() = default;

    /// The receiver's address while it is resolved; nothing otherwise.
    /// Thread: any (the feeders ask from their own queues).
    virtual std::optional<Endpoint> endpoint(const std::string& deviceID) const = 0;
};

namespace AirPlayTargetsModel {

/// The program's one discovery of AirPlay receivers. Thread: any.
AirPlayDiscovery& discovery();

}  // namespace AirPlayTargetsModel
}  // namespace fw
