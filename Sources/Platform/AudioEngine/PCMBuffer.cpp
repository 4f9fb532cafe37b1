// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/PCMBuffer.hpp"

#include <algorithm>

namespace fw {

// Keeps all channels in one zeroed allocation, one after another, with a pointer to the start of
// each: at a capacity of 512, channel 1 begins at sample 512.
PCMBuffer::PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity)
    : format_(format),
      frameCapacity_(frameCapacity),
      samples_(static_cast<std::size_t>(format.channelCount) * frameCapacity, 0.0f),
      channels_(format.channelCount) {
    for (std::uint32_t c = 0; c < format.channelCount; ++c)
        channels_[c] = samples_.data() + static_cast<std::size_t>(c) * frameCapacity;
}

// Longer requests are cut to the capacity, so the length never exceeds what each channel holds.
void PCMBuffer::setFrameLength(std::uint32_t frames) noexcept { frameLength_ = std::min(frames, frameCapacity_); }

}  // namespace fw
