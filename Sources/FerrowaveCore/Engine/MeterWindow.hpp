// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CoreAudio/CoreAudioTypes.hpp"

namespace fw {

class MeterBuffer;

/// The levels a meter shows for consecutive buffers of `windowFrames` frames, worked out from the slices
/// as they are rendered: the same values MeterBuffer::update gives for those buffers, without a copy of
/// the audio crossing to another thread first. A channel the slice lacks counts as silence.
class MeterWindow {
public:
    MeterWindow(std::shared_ptr<MeterBuffer> meter, std::uint32_t channels, std::uint32_t windowFrames);

    /// Adds `frames` frames of `data`; publishes to the meter at the end of every window.
    /// Thread: the render thread (real time). Must not: allocate, log, throw, wait.
    void add(const AudioBufferList& data, std::uint32_t frames) noexcept;

private:
    std::shared_ptr<MeterBuffer> meter_;
    std::uint32_t windowFrames_;
    std::uint32_t filled_ = 0;
    std::vector<float> sums_;    // per channel: the sum of squares of the window so far
    std::vector<float> levels_;  // per channel, handed to the meter
};

}  // namespace fw
