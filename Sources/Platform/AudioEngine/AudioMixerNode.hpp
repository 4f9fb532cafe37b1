// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>

#include "Accelerate/SmoothedValue.hpp"
#include "AudioEngine/AudioNode.hpp"

namespace fw {

/// Sums any number of inputs into one output, each input converted to the output's format (sample
/// rate through a high-quality resampler, channel count by the usual rules), times the output volume.
/// A new volume is approached smoothly, never in a jump.
class AudioMixerNode : public AudioNode {
public:
    static constexpr std::uint32_t maximumInputs = 256;

    AudioMixerNode() = default;

    std::uint32_t numberOfInputs() const override { return maximumInputs; }
    /// The lowest input bus with nothing connected. Thread: main queue.
    std::uint32_t nextAvailableInputBus() const;

    float outputVolume() const noexcept { return outputVolume_.load(std::memory_order_relaxed); }
    /// Takes effect at the next render, smoothed. Thread: any.
    void setOutputVolume(float volume) noexcept { outputVolume_.store(volume, std::memory_order_relaxed); }

protected:
    OSStatus render(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                    AudioBufferList& output) noexcept override;
    std::shared_ptr<void> makeInputState(std::uint32_t bus, const AudioFormat& format) override;
    void willStartRendering(std::uint32_t maximumFrames) override;
    /// With nothing to sum, a mixer renders silence.
    bool isSilentAhead(std::uint32_t) const noexcept override { return true; }

private:
    struct InputState;

    /// The only connected input, when it needs no conversion to the output's `outChannels` channels.
    bool soleDirectInput(std::uint32_t outChannels, std::uint32_t& bus) const noexcept;
    /// Pulls input `bus` into the buffers `out` (the converter's, the input's scratch, or the output itself
    /// when that input is the only one); a source that pointed its buffers elsewhere is copied back.
    void pullInto(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time, float* const* out) noexcept;
    /// Scales the output by the volume as it moves toward its target.
    void applyVolume(float* const* out, std::uint32_t channels, std::uint32_t frames) noexcept;

    std::atomic<float> outputVolume_{1.0f};
    std::uint32_t maximumFrames_ = 4096;
    SmoothedValue volume_;  // the render thread's

};

}  // namespace fw
