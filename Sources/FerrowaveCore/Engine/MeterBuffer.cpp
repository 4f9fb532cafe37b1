// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/MeterBuffer.hpp"

#include <algorithm>
#include <cmath>

#include "CoreAudio/PCMBuffer.hpp"

namespace fw {

// Works out levels in scratch storage that only the writer touches, then offers them to readers in
// one hand-over, so a half-computed set is never published.
MeterBuffer::MeterBuffer(std::size_t capacity) : storage_(capacity, 0, 0.0f), scratch_(capacity, 0.0f) {}

void MeterBuffer::update(const PCMBuffer& buffer) noexcept {
    const float* const* channels = buffer.floatChannelData();
    const std::uint32_t frames = buffer.frameLength();
    if (!channels || frames == 0) return;
    const std::size_t count = std::min<std::size_t>(buffer.channelCount(), scratch_.size());
    for (std::size_t c = 0; c < count; ++c) {
        const float* samples = channels[c];
        float sum = 0;
        for (std::uint32_t i = 0; i < frames; ++i) sum += samples[i] * samples[i];
        // Squaring drops the sign: samples 0.5 and -0.5 sum to 0.5, average 0.25 and give level
        // 0.5.
        scratch_[c] = std::sqrt(sum / static_cast<float>(frames));
    }
    // Passing just the first `count` entries keeps levels left over from a wider earlier buffer
    // out.
    storage_.tryAssign(std::span<const float>(scratch_.data(), count));
}

void MeterBuffer::update(std::span<const float> values) noexcept { storage_.tryAssign(values); }

std::vector<float> MeterBuffer::read() const { return storage_.copy(); }

}  // namespace fw
