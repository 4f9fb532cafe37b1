// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "Accelerate/SmoothedValue.hpp"
#include "AudioEngine/AudioNode.hpp"
#include "AudioUnits/AudioUnit.hpp"

namespace fw {

/// A node that renders through an audio unit: an effect (one input, one output), the matrix mixer
/// (several inputs) or any other unit. Connections set the unit's bus formats; the engine allocates
/// the unit's render resources when it starts rendering the node. A bypassed effect passes its input on;
/// switching the bypass crossfades between the unit's output and its input instead of jumping (done by
/// the node, unless the unit renders its bypass itself).
class AudioUnitNode : public AudioNode {
public:
    explicit AudioUnitNode(std::shared_ptr<AudioUnit> unit);
    ~AudioUnitNode() override;

    const std::shared_ptr<AudioUnit>& audioUnit() const noexcept { return unit_; }

    std::uint32_t numberOfInputs() const override;
    std::uint32_t numberOfOutputs() const override;

protected:
    OSStatus render(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                    AudioBufferList& output) noexcept override;
    void willConnectInput(std::uint32_t bus, const AudioFormat& format) override;
    void willConnectOutput(std::uint32_t bus, const AudioFormat& format) override;
    void willStartRendering(std::uint32_t maximumFrames) override;
    void didStopRendering() override;
    std::uint32_t maximumFramesPerRender() const override;
    /// The unit's, or none while the node passes its input on around a bypassed unit.
    double tailTime() const noexcept override;

private:
    /// Gives the unit back the limit it had before the engine's slices held it lower.
    void restoreUnitMaximumFrames();

    /// Renders the unit while the bypass crossfade runs: the input it pulls is kept as the dry signal and
    /// mixed in by the share the crossfade has reached.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    OSStatus renderCrossfade(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                             AudioBufferList& output) noexcept;

    std::shared_ptr<AudioUnit> unit_;
    AURenderPullInputBlock pullBlock_;

    // The render thread's, sized in willStartRendering.
    SmoothedValue wet_;              // 1: the unit's output, 0: its input (bypassed)
    bool unitRendersBypass_ = false;
    bool keepingDry_ = false;        // the pull block copies input bus 0 into dry_
    std::uint32_t dryChannels_ = 0;  // channels of the kept input, 0 until the unit pulls it
    std::uint32_t maximumFrames_ = 0;
    /// The unit's own limit while the engine's slices hold it lower; given back when rendering stops.
    std::optional<AUAudioFrameCount> unitMaximumFrames_;
    std::vector<float> dry_;         // kMaximumChannels × maximumFrames_
    std::vector<float> wetGains_;    // maximumFrames_
};

}  // namespace fw
