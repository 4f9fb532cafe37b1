// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <string>

#include "AudioUnits/LV2/LV2UnitBase.hpp"

namespace fw {

/// An installed LV2 plug-in hosted in this process as an effect unit; a mono plug-in runs once per
/// channel. Its audio ports read the unit's cleaned input and write the host's output buffers directly
/// wherever the channel layout allows; only a mono plug-in's mix-down or a stereo plug-in on one channel
/// goes through buffers of its own. Its latency port gives the latency, and the LV2 state extension,
/// where the plug-in has it, the plug-in's own state.
///
/// Non-finite or runaway input is cleaned before the plug-in hears it, and a block it answers with
/// non-finite samples is silenced. Bypass crossfades over 10 ms with the plug-in running.
class LV2Unit final : public LV2UnitBase {
public:
    static constexpr AUAudioFrameCount maximumFrames = 4096;

    /// Instantiates the plug-in; throws AUError (failedInitialization) when it refuses. Thread: the loader.
    LV2Unit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
            std::shared_ptr<const LV2PlugInInfo> plugIn);
    ~LV2Unit() override;

    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    /// The value a port has now: what the host set for a control input, what the plug-in said last for
    /// a control output. Thread: any.
    float portValue(std::uint32_t index) const noexcept;

protected:
    /// What the latency port said after the last render.
    double latencyFrames() const override;
    std::optional<std::string> plugInState() const override;
    bool restorePlugInState(const std::string& text) override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace fw
