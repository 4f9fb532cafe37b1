// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/PCMBufferList.hpp"

#include <algorithm>

namespace fw {

// Presents a PCMBuffer's channels as an AudioBufferList without copying samples: each channel up
// to capacity gets a one-channel entry of frameLength floats, and the list points into this
// object's own buffers_.
PCMBufferList::PCMBufferList(PCMBuffer& buffer) noexcept {
    const std::uint32_t channels = std::min(buffer.channelCount(), capacity);
    const std::uint32_t bytes = buffer.frameLength() * static_cast<std::uint32_t>(sizeof(float));
    float* const* data = buffer.floatChannelData();
    for (std::uint32_t c = 0; c < channels; ++c) buffers_[c] = AudioBuffer{1, bytes, data[c]};
    list_ = AudioBufferList{channels, buffers_.data()};
}

}  // namespace fw
