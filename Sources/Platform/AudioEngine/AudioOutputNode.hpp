// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <memory>

#include "AudioEngine/AudioNode.hpp"
#include "AudioUnits/AudioOutputUnit.hpp"

namespace fw {

/// The engine's way out: what is connected to its one input plays through its output unit on the unit's
/// current device.
class AudioOutputNode final : public AudioNode {
public:
    AudioOutputNode();

    /// The output unit (its current device and channel map are properties). Thread: main queue.
    const std::shared_ptr<AudioOutputUnit>& audioUnit() const noexcept { return unit_; }

    std::uint32_t numberOfInputs() const override { return 1; }
    std::uint32_t numberOfOutputs() const override { return 0; }

protected:
    OSStatus render(std::uint32_t, std::uint32_t, const AudioTimeStamp&, AudioBufferList&) noexcept override {
        return 0;
    }

private:
    friend class AudioEngine;
    std::shared_ptr<AudioOutputUnit> unit_;
};

}  // namespace fw
