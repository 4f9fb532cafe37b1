// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PCMBuffer.hpp"

#include <algorithm>

namespace fw {

// Holds the samples in one zeroed block, channel after channel, and presents it as channel
// pointers or as a buffer list. Changing the frame length leaves the storage untouched.
PCMBuffer::PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity)
    : format_(format),
      frameCapacity_(frameCapacity),
      samples_(static_cast<std::size_t>(format.channelCount) * frameCapacity, 0.0f),
      channels_(format.channelCount),
      buffers_(format.channelCount) {
    // With 512 frames of capacity, channel 1 starts at sample 512.
    for (std::uint32_t c = 0; c < format.channelCount; ++c)
        channels_[c] = samples_.data() + static_cast<std::size_t>(c) * frameCapacity;
    list_ = {format.channelCount, buffers_.data()};
}

void PCMBuffer::setFrameLength(std::uint32_t frames) noexcept { frameLength_ = std::min(frames, frameCapacity_); }

// Refilled on each call from the current frame length: 480 frames give 1920 bytes.
AudioBufferList* PCMBuffer::mutableAudioBufferList() noexcept {
    for (std::size_t c = 0; c < buffers_.size(); ++c) buffers_[c] = {1, frameLength_ * 4u, channels_[c]};
    list_ = {static_cast<std::uint32_t>(buffers_.size()), buffers_.data()};
    return &list_;
}

}  // namespace fw
