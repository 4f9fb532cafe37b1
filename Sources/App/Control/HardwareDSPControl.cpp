// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Control/HardwareDSPControl.hpp"

#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "FerrowaveCore/HardwareDSP/ShureMV7Controller.hpp"

namespace fw {

namespace {

/// The microphone controller as it stands: its link and its parameters' states. It offers no
/// parameter table and no writes yet, so every DSP parameter reads as gone.
class MV7Control final : public HardwareDSPControl {
public:
    explicit MV7Control(std::shared_ptr<ShureMV7Controller> controller) : controller_(std::move(controller)) {}

    DSPLinkState linkState() const override { return controller_->linkState(); }
    std::vector<DSPParameterDescriptor> parameterDescriptors() const override { return {}; }
    ParameterStates parameterStates() const override { return controller_->parameterStates(); }
    bool setParameter(const DSPParameterID&, const DSPValue&) override { return false; }
    bool triggerAction(const DSPParameterID&) override { return false; }

private:
    std::shared_ptr<ShureMV7Controller> controller_;
};

}  // namespace

std::shared_ptr<HardwareDSPControl> HardwareDSPControl::of(const HardwareDSPStatusModel& model) {
    return std::make_shared<MV7Control>(model.controller());
}

}  // namespace fw
