// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/LV2/LV2PlugIns.hpp"

namespace fw {

/// An installed LV2 plug-in hosted in this process as an effect unit. One input and one output bus
/// (48 kHz stereo until a host connects another format); a mono plug-in runs once per channel. Its
/// control inputs are the parameter tree (address = port index), its latency port the latency, its LV2
/// presets the factory presets. The full state adds the plug-in's URI and, where the plug-in keeps
/// state of its own, that state as Turtle text.
///
/// Non-finite or runaway input is cleaned before the plug-in hears it, and a block it answers with
/// non-finite samples is silenced. Bypass crossfades over 10 ms with the plug-in running.
class LV2Unit final : public AudioUnit {
public:
    static constexpr const char* stateURIKey = "lv2URI";
    static constexpr const char* statePlugInStateKey = "lv2State";
    static constexpr AUAudioFrameCount maximumFrames = 4096;

    /// Instantiates the plug-in; throws AUError (failedInitialization) when it refuses. Thread: the loader.
    LV2Unit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
            std::shared_ptr<const LV2PlugInInfo> plugIn);
    ~LV2Unit() override;

    const std::string& plugInURI() const noexcept;

    AUAudioUnitBusArray& inputBusses() override { return inputs_; }
    AUAudioUnitBusArray& outputBusses() override { return outputs_; }
    bool shouldBypassEffect() const override;
    /// Thread: any.
    void setShouldBypassEffect(bool bypass) override;
    bool rendersBypass() const override { return true; }
    /// What the latency port said after the last render, at the output bus's rate.
    double latency() const override;

    void setParameterTree(std::shared_ptr<AUParameterTree> tree) override;
    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

    std::optional<PlistDictionary> fullState() const override;
    /// A state saved from another plug-in (its URI differs) changes nothing.
    void setFullState(const std::optional<PlistDictionary>& state) override;

    std::vector<AUAudioUnitPreset> factoryPresets() const override;
    void setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset) override;

private:
    struct State;

    AUAudioUnitBusArray inputs_;
    AUAudioUnitBusArray outputs_;
    std::shared_ptr<State> state_;
    /// URI and label of each LV2 preset, in factory-preset order.
    std::vector<std::pair<std::string, std::string>> presets_;
};

}  // namespace fw
