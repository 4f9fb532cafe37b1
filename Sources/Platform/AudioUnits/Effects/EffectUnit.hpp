// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AudioUnits/AUAudioUnitBusArray.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/Effects/EffectKernel.hpp"

namespace fw {

/// One parameter of a platform effect: what its tree shows, and the value it starts at.
struct EffectParameter {
    AUParameterInfo info;
    AUValue defaultValue = 0;
};

/// A readable and writable parameter; the unit's name ("Hz", "dB", …) follows from `unit`.
EffectParameter effectParameter(AUParameterAddress address, std::string identifier, std::string name,
                                AudioUnitParameterUnit unit, AUValue minValue, AUValue maxValue, AUValue defaultValue);

/// The shell the platform's own effect units share. One input and one output bus (48 kHz stereo until a
/// host connects another format; one or two channels are processed), a parameter tree whose writes
/// clamp to each parameter's range, and a render state shared with the render block that pulls the
/// input, hands it to the unit's kernel and checks the result.
///
/// Non-finite input is heard as silence and input beyond +80 dBFS is capped, so neither reaches a kernel's
/// state; a block whose output is not finite anyway is silenced and counted, and the kernel reset. Bypass,
/// and the return from it, crossfade with the input over 10 ms; the kernel keeps running meanwhile.
class EffectUnit : public AudioUnit {
public:
    /// Most channels a platform effect processes; further output channels are silent.
    static constexpr std::uint32_t maximumChannels = 2;
    static constexpr AUAudioFrameCount maximumFrames = 4096;

    ~EffectUnit() override;

    AUAudioUnitBusArray& inputBusses() override { return inputs_; }
    AUAudioUnitBusArray& outputBusses() override { return outputs_; }
    bool canProcessInPlace() const override { return true; }
    bool shouldBypassEffect() const override;
    /// Thread: any (an atomic the render thread reads once per call).
    void setShouldBypassEffect(bool bypass) override;
    /// The render crossfades to the input and back itself, with the kernel running.
    bool rendersBypass() const override { return true; }
    /// What the kernel reports for the current parameter values at the output bus's rate.
    double latency() const override;
    /// What the kernel reports for the current parameter values.
    double tailTime() const override;
    std::uint64_t silencedRenders() const override;

    /// The tree is the unit's own; a host cannot replace it.
    void setParameterTree(std::shared_ptr<AUParameterTree> tree) override;

    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

protected:
    /// `parameters` in the order the kernel reads them (EffectParameters index = table index).
    EffectUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
               const std::vector<EffectParameter>& parameters, std::unique_ptr<EffectKernel> kernel);

private:
    struct State;

    AUAudioUnitBusArray inputs_;
    AUAudioUnitBusArray outputs_;
    std::shared_ptr<State> state_;
};

}  // namespace fw
