// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/Signal.hpp"

namespace fw {

class AirPlayTargetsModel;

/// The AirPlay receivers found on the network, as the system output row lists them: the one place the
/// panel reaches the program's AirPlay discovery. Tests hand the row one with fixed receivers.
/// Thread: main queue.
class AirPlayReceivers {
public:
    struct Receiver {
        std::string deviceID;
        std::string name;
        friend bool operator==(const Receiver&, const Receiver&) = default;
    };

    /// The program's: those of AirPlayTargetsModel::shared().
    static AirPlayReceivers& shared();
    /// The receivers `model` lists, changing with it; the model must outlive them.
    static std::unique_ptr<AirPlayReceivers> of(AirPlayTargetsModel& model);

    virtual ~AirPlayReceivers() = default;
    /// Starts looking for receivers; later calls do nothing.
    virtual void start() = 0;
    /// In the order the discovery lists them.
    virtual std::vector<Receiver> receivers() const = 0;
    /// After the list changed.
    Signal<> changed;
};

}  // namespace fw
