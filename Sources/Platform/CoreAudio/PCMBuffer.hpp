// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <vector>

#include "CoreAudio/AudioFormat.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"

namespace fw {

/// A buffer of non-interleaved float audio: `frameCapacity` frames of storage per channel, of which
/// the first `frameLength` are valid. Memory is allocated once, at construction.
class PCMBuffer {
public:
    PCMBuffer(const AudioFormat& format, std::uint32_t frameCapacity);
    PCMBuffer(const PCMBuffer&) = delete;
    PCMBuffer& operator=(const PCMBuffer&) = delete;
    // Moving keeps every pointer valid: the storage moves with its vectors.
    PCMBuffer(PCMBuffer&&) noexcept = default;
    PCMBuffer& operator=(PCMBuffer&&) noexcept = default;

    const AudioFormat& format() const noexcept { return format_; }
    std::uint32_t channelCount() const noexcept { return format_.channelCount; }
    std::uint32_t frameCapacity() const noexcept { return frameCapacity_; }
    std::uint32_t frameLength() const noexcept { return frameLength_; }
    /// Values above the capacity are clamped to it. Thread: the buffer's user (real time safe).
    void setFrameLength(std::uint32_t frames) noexcept;

    /// One pointer per channel; null when the buffer has no channels.
    float* const* floatChannelData() noexcept { return channels_.empty() ? nullptr : channels_.data(); }
    const float* const* floatChannelData() const noexcept {
        return channels_.empty() ? nullptr : const_cast<const float* const*>(channels_.data());
    }

    /// The buffer as a buffer list: one buffer per channel, each of frameLength() frames. The list
    /// points into this buffer and stays valid while it lives. Thread: the buffer's user (real time safe).
    AudioBufferList* mutableAudioBufferList() noexcept;

private:
    AudioFormat format_;
    std::uint32_t frameCapacity_;
    std::uint32_t frameLength_ = 0;
    std::vector<float> samples_;
    std::vector<float*> channels_;
    std::vector<AudioBuffer> buffers_;
    AudioBufferList list_;
};

}  // namespace fw
