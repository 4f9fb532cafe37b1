// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/HardwareDSPControl.hpp"

#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"

namespace fw {

namespace {

/// The microphone controller behind a patch's DSP model: its link, its parameter table and states, and
/// its generic writes.
class MV7Control final : public HardwareDSPControl {
public:
    explicit MV7Control(std::shared_ptr<ShureMV7Controller> controller) : controller_(std::move(controller)) {}

    DSPLinkState linkState() const override { return controller_->linkState(); }
    std::vector<DSPParameterDescriptor> parameterDescriptors() const override {
        return ShureMV7Controller::parameterDescriptors();
    }
    ParameterStates parameterStates() const override { return controller_->parameterStates(); }
    bool setParameter(const DSPParameterID& id, const DSPValue& value) override {
        return controller_->setParameter(id, value);
    }
    bool triggerAction(const DSPParameterID& id) override { return controller_->triggerAction(id); }

private:
    std::shared_ptr<ShureMV7Controller> controller_;
};

}  // namespace

std::shared_ptr<HardwareDSPControl> HardwareDSPControl::of(const HardwareDSPStatusModel& model) {
    return std::make_shared<MV7Control>(model.controller());
}

}  // namespace fw
