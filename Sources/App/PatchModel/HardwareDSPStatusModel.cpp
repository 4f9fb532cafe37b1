// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/HardwareDSPStatusModel.hpp"

#include <algorithm>
#include <vector>

namespace fw {

// Keeps copies of a controller's state, status and write error and signals each one that differs.
// The first copies are taken before the observer exists, so the constructor syncs once more after
// connecting to catch what changed in between. From then on each observer callback runs sync()
// while the model lives.
HardwareDSPStatusModel::HardwareDSPStatusModel(std::shared_ptr<ShureMV7Controller> controller)
    : controller_(std::move(controller)),
      state_(controller_->state()),
      status_(controller_->statusSnapshot()),
      writeError_(controllerError()) {
    // The controller may outlive the model: its callback finds the model gone and does nothing.
    observerID_ = controller_->observe([this, alive = std::weak_ptr<const void>(alive_)] {
        if (!alive.expired()) sync();
    });
    controller_->connect();
    sync();
}

void HardwareDSPStatusModel::sync() {
    // All three values are read before the first signal fires. A stateChanged handler still finds
    // the previous status() and writeError() if those changed too.
    const MV7State state = controller_->state();
    DSPStatusSnapshot status = controller_->statusSnapshot();
    std::optional<std::string> error = controllerError();
    if (state != state_) {
        state_ = state;
        stateChanged(state_);
    }
    if (status != status_) {
        status_ = std::move(status);
        statusChanged(status_);
    }
    if (error != writeError_) {
        writeError_ = std::move(error);
        writeErrorChanged(writeError_);
    }
}

void HardwareDSPStatusModel::stopObserving() {
    // The handle is cleared after removal, so a second call returns here.
    if (!observerID_) return;
    controller_->removeObserver(*observerID_);
    observerID_.reset();
}

std::optional<std::string> HardwareDSPStatusModel::controllerError() const {
    std::vector<std::string> errors;
    for (const auto& [id, parameter] : controller_->parameterStates())
        if (parameter.lastError) errors.push_back(*parameter.lastError);
    if (errors.empty()) return std::nullopt;
    // Taking the smallest text makes the result independent of the order of the parameters: "b"
    // and "a" give "a" either way.
    return *std::min_element(errors.begin(), errors.end());
}

}  // namespace fw
