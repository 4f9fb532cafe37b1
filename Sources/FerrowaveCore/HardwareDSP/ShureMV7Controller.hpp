// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "FerrowaveCore/HardwareDSP/HardwareDSPModel.hpp"
#include "FerrowaveCore/HardwareDSP/MV7State.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// The DSP controller of one MV7 microphone: the device's mirrored state, its link and the state of
/// each parameter, and the observers told of every change. The USB link that fills it is not part of
/// this program yet: until it is, a controller shows what was last published to it, starting from the
/// values of a controller that has not heard from its device.
/// Thread: main queue for every member.
class ShureMV7Controller {
public:
    using Observer = std::function<void()>;
    using ParameterStates = std::map<DSPParameterID, DSPParameterState>;

    static constexpr const char* adapterID = "shure.mv7";

    const MV7State& state() const noexcept { return state_; }
    const DSPLinkState& linkState() const noexcept { return linkState_; }
    const std::optional<DSPDeviceIdentity>& deviceIdentity() const noexcept { return deviceIdentity_; }
    std::uint64_t connectionGeneration() const noexcept { return connectionGeneration_; }
    DSPStatusSnapshot statusSnapshot() const;
    /// One entry per parameter the device reported.
    const ParameterStates& parameterStates() const noexcept { return parameterStates_; }

    /// Registers `observer` under a new id; it is called, without arguments, after every change.
    UUID observe(Observer observer);
    /// Forgets the observer; an id not registered changes nothing.
    void removeObserver(const UUID& id);
    /// Starts the device link once: the link becomes `discovering` and the observers are told. Later
    /// calls do nothing. Always true.
    bool connect();
    bool isTransportStarted() const noexcept { return transportStarted_; }

    /// What the device link reports: stores it and tells the observers when anything changed.
    void publish(MV7State state, DSPLinkState linkState, ParameterStates parameterStates,
                 std::optional<DSPDeviceIdentity> deviceIdentity = std::nullopt);

private:
    void notifyObservers() const;

    MV7State state_;
    DSPLinkState linkState_;
    std::optional<DSPDeviceIdentity> deviceIdentity_;
    std::uint64_t connectionGeneration_ = 0;
    ParameterStates parameterStates_;
    std::map<UUID, Observer> observers_;
    bool transportStarted_ = false;
};

}  // namespace fw
