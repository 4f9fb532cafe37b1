// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/MenuBar/AirPlayReceivers.hpp"

namespace fw {
namespace {

// The program browses for no receivers yet; the row then lists only the system's AirPlay devices.
class NoReceivers final : public AirPlayReceivers {
public:
    void start() override {}
    std::vector<Receiver> receivers() const override { return {}; }
};

}  // namespace

AirPlayReceivers& AirPlayReceivers::shared() {
    static NoReceivers none;
    return none;
}

}  // namespace fw
