// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"
#include "Foundation/Signal.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// The observable mirror of one microphone's DSP controller, for the microphone's source card and
/// inspector: the device's state, its link status and the first error of a failed parameter write.
/// Made with its observer registered and the controller connected; whoever drops it calls
/// stopObserving() first (dropping alone leaves a registration that does nothing).
/// Thread: main queue.
class HardwareDSPStatusModel {
public:
    explicit HardwareDSPStatusModel(std::shared_ptr<ShureMV7Controller> controller);
    HardwareDSPStatusModel(const HardwareDSPStatusModel&) = delete;
    HardwareDSPStatusModel& operator=(const HardwareDSPStatusModel&) = delete;

    const std::shared_ptr<ShureMV7Controller>& controller() const noexcept { return controller_; }

    const MV7State& state() const noexcept { return state_; }
    Signal<const MV7State&> stateChanged;
    const DSPStatusSnapshot& status() const noexcept { return status_; }
    Signal<const DSPStatusSnapshot&> statusChanged;
    /// The alphabetically first error among the parameters; none while no parameter reports one.
    const std::optional<std::string>& writeError() const noexcept { return writeError_; }
    Signal<const std::optional<std::string>&> writeErrorChanged;
    /// The controller's handle of this model's observer; none when not observing.
    const std::optional<UUID>& observerID() const noexcept { return observerID_; }

    /// Copies the controller's state, status and error, publishing what changed.
    void sync();
    /// Unregisters from the controller; twice is harmless.
    void stopObserving();

private:
    std::optional<std::string> controllerError() const;

    std::shared_ptr<ShureMV7Controller> controller_;
    MV7State state_;
    DSPStatusSnapshot status_;
    std::optional<std::string> writeError_;
    std::optional<UUID> observerID_;
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

}  // namespace fw
