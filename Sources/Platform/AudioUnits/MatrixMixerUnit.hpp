// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "AudioUnits/AUAudioUnitBusArray.hpp"
#include "AudioUnits/AudioUnit.hpp"

namespace fw {

/// The platform's matrix mixer: stereo input buses (their number is the input scope's element count)
/// mixed into one output bus of N channels through a crosspoint per input and output channel:
///   out[k] = master · outputVolume[k] · Σ_i inputVolume[i] · crosspoint[i][k] · in[i]
/// where input channel i is channel i % 2 of bus i / 2. Parameter 0 is a volume — of the master
/// (global scope, element masterElement), an input channel (input scope), an output channel (output
/// scope) or a crosspoint (global scope, element (i << 16) | k); parameter 1 enables an input bus.
/// Crosspoints start at 0, volumes and enables at 1. The render thread moves to every new volume,
/// crosspoint or enable smoothly, never in a jump; a disabled bus is no longer pulled once it has faded
/// out.
class MatrixMixerUnit final : public AudioUnit {
public:
    static constexpr AudioComponentDescription description{fourCC("aumx"), fourCC("mxmx"), fourCC("appl"), 0, 0};
    static constexpr AudioUnitParameterID volumeParameter = 0;
    static constexpr AudioUnitParameterID enableParameter = 1;
    static constexpr AudioUnitElement masterElement = 0xFFFFFFFF;
    static constexpr std::uint32_t maximumOutputChannels = 128;
    static constexpr std::uint32_t maximumInputBuses = 64;

    /// Registers the matrix mixer with the component manager (once per process). Thread: any.
    static void registerComponent();

    MatrixMixerUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options);
    ~MatrixMixerUnit() override;

    AUAudioUnitBusArray& inputBusses() override { return inputs_; }
    AUAudioUnitBusArray& outputBusses() override { return outputs_; }
    /// Each output frame sums the input frames of the same instant: nothing sounds on.
    double tailTime() const override { return 0; }

    OSStatus getProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element,
                         AudioUnitPropertyValue& value) const override;
    /// Element counts change only while the unit does not render.
    OSStatus setProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement element,
                         const AudioUnitPropertyValue& value) override;
    /// Thread: any (values reach the render thread as single atomic stores).
    OSStatus setParameter(AudioUnitParameterID parameter, AudioUnitScope scope, AudioUnitElement element,
                          AUValue value) override;
    OSStatus getParameter(AudioUnitParameterID parameter, AudioUnitScope scope, AudioUnitElement element,
                          AUValue& value) const override;

    void allocateRenderResources() override;
    void deallocateRenderResources() override;
    AUInternalRenderBlock internalRenderBlock() override;

private:
    struct State;
    void resizeInputs(std::uint32_t buses);

    AUAudioUnitBusArray inputs_;
    AUAudioUnitBusArray outputs_;
    std::shared_ptr<State> state_;
    bool metering_ = false;
};

}  // namespace fw
