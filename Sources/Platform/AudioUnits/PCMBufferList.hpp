// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstdint>

#include "AudioEngine/PCMBuffer.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"

namespace fw {

/// The buffer list of a PCM buffer as units read and write it: one buffer per channel, `numberChannels`
/// 1, `data` at the channel's samples, `dataByteSize` frameLength × 4. The buffers are held inline, so
/// making one on the render thread allocates nothing; channels beyond `capacity` are not listed.
/// Not copyable: the list points into the object.
class PCMBufferList {
public:
    static constexpr std::uint32_t capacity = 32;

    /// Thread: any (real time safe).
    explicit PCMBufferList(PCMBuffer& buffer) noexcept;
    PCMBufferList(const PCMBufferList&) = delete;
    PCMBufferList& operator=(const PCMBufferList&) = delete;

    AudioBufferList* list() noexcept { return &list_; }

private:
    std::array<AudioBuffer, capacity> buffers_{};
    AudioBufferList list_;
};

}  // namespace fw
