// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "AudioEngine/AudioNode.hpp"
#include "AudioUnits/AudioUnit.hpp"

namespace fw {

/// A node that renders through an audio unit: an effect (one input, one output), the matrix mixer
/// (several inputs) or any other unit. Connections set the unit's bus formats; the engine allocates
/// the unit's render resources when it starts rendering the node. A bypassed effect passes its input on.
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

private:
    std::shared_ptr<AudioUnit> unit_;
    AURenderPullInputBlock pullBlock_;
};

}  // namespace fw
