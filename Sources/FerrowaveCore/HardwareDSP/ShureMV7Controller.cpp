// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"

#include <vector>

namespace fw {

DSPStatusSnapshot ShureMV7Controller::statusSnapshot() const {
    return DSPStatusSnapshot{.deviceID = deviceIdentity_,
                             .adapterID = adapterID,
                             .transportKind = DSPTransportKind::hid,
                             .linkState = linkState_,
                             .connectionGeneration = connectionGeneration_};
}

UUID ShureMV7Controller::observe(Observer observer) {
    const UUID id = UUID::random();
    observers_.emplace(id, std::move(observer));
    return id;
}

void ShureMV7Controller::removeObserver(const UUID& id) {
    observers_.erase(id);
}

bool ShureMV7Controller::connect() {
    if (transportStarted_) return true;
    transportStarted_ = true;
    linkState_ = DSPLinkState{DSPLinkState::Case::discovering};
    notifyObservers();
    return true;
}

void ShureMV7Controller::publish(MV7State state, DSPLinkState linkState, ParameterStates parameterStates,
                                 std::optional<DSPDeviceIdentity> deviceIdentity) {
    if (deviceIdentity != deviceIdentity_) ++connectionGeneration_;
    const bool changed = state != state_ || linkState != linkState_ || parameterStates != parameterStates_ ||
                         deviceIdentity != deviceIdentity_;
    state_ = state;
    linkState_ = std::move(linkState);
    parameterStates_ = std::move(parameterStates);
    deviceIdentity_ = std::move(deviceIdentity);
    if (changed) notifyObservers();
}

void ShureMV7Controller::notifyObservers() const {
    // Observers may remove themselves (or others) while they are told.
    std::vector<UUID> ids;
    for (const auto& [id, observer] : observers_) ids.push_back(id);
    for (const auto& id : ids)
        if (const auto found = observers_.find(id); found != observers_.end()) {
            const Observer observer = found->second;
            observer();
        }
}

}  // namespace fw
