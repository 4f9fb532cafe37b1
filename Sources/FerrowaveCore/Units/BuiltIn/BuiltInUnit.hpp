// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "AudioUnits/AUAudioUnitBus.hpp"
#include "AudioUnits/AUAudioUnitBusArray.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "CoreAudio/AudioFormat.hpp"

namespace fw {

/// The common shell of the program's own effect units: one stereo input bus and one stereo output bus
/// in the processing format (48 kHz, whatever format the host sets on the buses), at most 4096 frames
/// per render call, the bypass flag mirrored into the render state, and a render block that captures
/// only the render state, never the unit.
///
/// `State` is the unit's render state, shared with the render block. It provides `shell()` (its
/// UnitShell), `allocate(maxFrames, format)` (throws what stops it), `deallocate()` and
/// `render(actionFlags, timestamp, frameCount, outputData, pullInput) noexcept`.
template <typename State>
class BuiltInUnit : public AudioUnit {
public:
    static constexpr double processingSampleRate = 48000;
    static constexpr AUAudioFrameCount maximumFrames = 4096;

    /// Thread: main queue.
    bool shouldBypassEffect() const override { return AudioUnit::shouldBypassEffect(); }
    void setShouldBypassEffect(bool bypass) override {
        AudioUnit::setShouldBypassEffect(bypass);
        dsp_->shell().setBypassed(bypass);
    }
    /// The render state crossfades to its input and back itself, the effect running meanwhile.
    bool rendersBypass() const override { return true; }

    std::uint64_t silencedRenders() const override { return dsp_->shell().silencedRenders(); }

    AUAudioUnitBusArray& inputBusses() override { return inputBusArray_; }
    AUAudioUnitBusArray& outputBusses() override { return outputBusArray_; }

    /// The base class's allocation first (its error is thrown), then the render state's for the
    /// maximum frames and the processing format. Thread: main queue.
    void allocateRenderResources() override {
        AudioUnit::allocateRenderResources();
        try {
            dsp_->allocate(maximumFramesToRender(), processingFormat_);
        } catch (...) {
            dsp_->deallocate();
            AudioUnit::deallocateRenderResources();
            throw;
        }
    }

    /// The render state first, then the base class. Thread: main queue.
    void deallocateRenderResources() override {
        dsp_->deallocate();
        AudioUnit::deallocateRenderResources();
    }

    AUInternalRenderBlock internalRenderBlock() override {
        return [dsp = dsp_](AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                            AUAudioFrameCount frameCount, std::int64_t, AudioBufferList* outputData,
                            const AURenderEvent*, const AURenderPullInputBlock* pullInput) noexcept {
            return dsp->render(actionFlags, timestamp, frameCount, outputData, pullInput);
        };
    }

    const AudioFormat& processingFormat() const noexcept { return processingFormat_; }

protected:
    BuiltInUnit(const AudioComponentDescription& componentDescription,
                AudioComponentInstantiationOptions options)
        : AudioUnit(componentDescription, options),
          processingFormat_(AudioFormat::standard(processingSampleRate, 2)),
          inBus_(std::make_shared<AUAudioUnitBus>(processingFormat_)),
          outBus_(std::make_shared<AUAudioUnitBus>(processingFormat_)),
          inputBusArray_(AUAudioUnitBusType::input, {inBus_}),
          outputBusArray_(AUAudioUnitBusType::output, {outBus_}),
          dsp_(std::make_shared<State>()) {
        setMaximumFramesToRender(maximumFrames);
    }

    State& dsp() noexcept { return *dsp_; }
    const State& dsp() const noexcept { return *dsp_; }
    /// For hooks that, like the render block, must keep the render state rather than the unit.
    const std::shared_ptr<State>& sharedDsp() const noexcept { return dsp_; }

private:
    AudioFormat processingFormat_;
    std::shared_ptr<AUAudioUnitBus> inBus_;
    std::shared_ptr<AUAudioUnitBus> outBus_;
    AUAudioUnitBusArray inputBusArray_;
    AUAudioUnitBusArray outputBusArray_;
    std::shared_ptr<State> dsp_;
};

}  // namespace fw
