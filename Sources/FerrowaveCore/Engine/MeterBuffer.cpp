// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Engine/MeterBuffer.hpp"

#include <cmath>
#include <mutex>

#include "CoreAudio/PCMBuffer.hpp"

namespace fw {
namespace {
// Room for every channel count an engine uses, so that neither side allocates in the usual case.
constexpr std::size_t kReservedLevels = 64;
}  // namespace

MeterBuffer::MeterBuffer() {
    storage_.reserve(kReservedLevels);
    scratch_.reserve(kReservedLevels);
}

void MeterBuffer::update(const PCMBuffer& buffer) {
    const float* const* channels = buffer.floatChannelData();
    const std::uint32_t frames = buffer.frameLength();
    if (!channels || frames == 0) return;
    const std::uint32_t count = buffer.channelCount();
    if (scratch_.size() != count) scratch_.assign(count, 0.0f);
    for (std::uint32_t c = 0; c < count; ++c) {
        const float* samples = channels[c];
        float sum = 0;
        for (std::uint32_t i = 0; i < frames; ++i) sum += samples[i] * samples[i];
        scratch_[c] = std::sqrt(sum / static_cast<float>(frames));
    }
    publish(scratch_);
}

void MeterBuffer::update(std::span<const float> values) { publish(values); }

void MeterBuffer::publish(std::span<const float> values) noexcept {
    std::lock_guard lock(lock_);
    if (storage_.size() != values.size()) storage_.assign(values.size(), 0.0f);
    std::copy(values.begin(), values.end(), storage_.begin());
}

std::vector<float> MeterBuffer::read() const {
    std::vector<float> copy;
    copy.reserve(kReservedLevels);
    std::lock_guard lock(lock_);
    copy.assign(storage_.begin(), storage_.end());
    return copy;
}

}  // namespace fw
