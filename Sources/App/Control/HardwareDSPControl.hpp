// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "FerrowaveCore/HardwareDSP/HardwareDSPModel.hpp"

namespace fw {

class HardwareDSPStatusModel;

/// What the control API reads and writes of a microphone's DSP controller: its link, the parameters
/// it offers with their states, and the two writes. A write answers at once whether the controller
/// took it; the device confirms later.
/// Thread: main queue.
class HardwareDSPControl {
public:
    using ParameterStates = std::map<DSPParameterID, DSPParameterState>;

    virtual ~HardwareDSPControl() = default;

    virtual DSPLinkState linkState() const = 0;
    virtual std::vector<DSPParameterDescriptor> parameterDescriptors() const = 0;
    virtual ParameterStates parameterStates() const = 0;
    /// False when the controller refuses the value; nothing changed then.
    virtual bool setParameter(const DSPParameterID& id, const DSPValue& value) = 0;
    /// False when the controller refuses the trigger.
    virtual bool triggerAction(const DSPParameterID& id) = 0;

    /// The control of the controller a patch's DSP model observes.
    static std::shared_ptr<HardwareDSPControl> of(const HardwareDSPStatusModel& model);
};

}  // namespace fw
