// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "AudioUnits/AUAudioUnitBus.hpp"
#include "AudioUnits/AUAudioUnitBusArray.hpp"
#include "AudioUnits/AudioUnit.hpp"

namespace fw::test {

/// A 48 kHz stereo effect that scales its input by a fixed gain (1.0 passes it through).
class GainUnit : public AudioUnit {
public:
    explicit GainUnit(float gain)
        : AudioUnit({fourCC("aufx"), fourCC("gain"), fourCC("Test")}, AudioComponentInstantiationOptions::none),
          gain_(gain),
          inputs_(AUAudioUnitBusType::input, {std::make_shared<AUAudioUnitBus>(AudioFormat::standard(48000, 2))}),
          outputs_(AUAudioUnitBusType::output, {std::make_shared<AUAudioUnitBus>(AudioFormat::standard(48000, 2))}) {}

    AUAudioUnitBusArray& inputBusses() override { return inputs_; }
    AUAudioUnitBusArray& outputBusses() override { return outputs_; }

    AUInternalRenderBlock internalRenderBlock() override {
        // The gain is captured by value, so the block never reaches back into the unit while
        // rendering.
        return [gain = gain_](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, AUAudioFrameCount frames,
                              std::int64_t, AudioBufferList* output, const AURenderEvent*,
                              const AURenderPullInputBlock* pull) -> OSStatus {
            // A null pointer and an empty block both count as no input; the output buffers are
            // left untouched then.
            if (!pull || !*pull) return AUStatus::noConnection;
            // Input bus 0 is pulled straight into the output buffers, so the scaling below works
            // in place and needs no buffer of its own.
            const OSStatus status = (*pull)(flags, time, frames, 0, output);
            // A gain of 1.0 skips the loop and leaves the pulled samples as they are; with 0.5, a
            // sample of 0.8 becomes 0.4. The loop takes each buffer to hold one channel of
            // `frames` floats.
            if (gain != 1.0f)
                for (std::uint32_t b = 0; b < output->numberBuffers; ++b)
                    for (std::uint32_t i = 0; i < frames; ++i) static_cast<float*>(output->buffers[b].data)[i] *= gain;
            return status;
        };
    }

private:
    float gain_;
    AUAudioUnitBusArray inputs_;
    AUAudioUnitBusArray outputs_;
};

}  // namespace fw::test
