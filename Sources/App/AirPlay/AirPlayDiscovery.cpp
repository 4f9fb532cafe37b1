// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/AirPlay/AirPlayDiscovery.hpp"

namespace fw::AirPlayTargetsModel {
namespace {

// Browsing the network arrives with the AirPlay targets model; until then no receiver is resolved.
class NoReceivers final : public AirPlayDiscovery {
public:
    std::optional<Endpoint> endpoint(const std::string&) const override { return std::nullopt; }
};

}  // namespace

AirPlayDiscovery& discovery() {
    static NoReceivers none;
    return none;
}

}  // namespace fw::AirPlayTargetsModel
