// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayPacketSource.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "CoreAudio/PCMBuffer.hpp"

namespace fw {

AirPlayPacketSource::AirPlayPacketSource(std::int64_t channelOffset, double capacitySeconds)
    : channelOffset_(channelOffset),
      ring_(static_cast<std::size_t>(static_cast<std::int64_t>(capacitySeconds * 48000)) * 2, 0.0f) {}

float AirPlayPacketSource::push(const PCMBuffer& buffer) {
    const std::uint32_t frames = buffer.frameLength();
    const float* const* channels = buffer.floatChannelData();
    if (!channels || buffer.channelCount() == 0) return 0.0f;
    const auto last = static_cast<std::int64_t>(buffer.channelCount()) - 1;
    const float* left = channels[std::clamp<std::int64_t>(channelOffset_, 0, last)];
    const float* right = channels[std::clamp<std::int64_t>(channelOffset_ + 1, 0, last)];
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});

    std::lock_guard lock(lock_);
    if (!inputSampleRate_) inputSampleRate_ = buffer.format().sampleRate;
    stats_.framesPushed += frames;
    if (!capturing_ || ring_.empty()) return peak;
    const auto capacity = static_cast<std::int64_t>(ring_.size());
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (count_ == capacity) {
            head_ = (head_ + 2) % capacity;
            count_ -= 2;
            ++stats_.framesDropped;
        }
        const std::int64_t at = (head_ + count_) % capacity;
        ring_[static_cast<std::size_t>(at)] = left[i];
        ring_[static_cast<std::size_t>((at + 1) % capacity)] = right[i];
        count_ += 2;
    }
    return peak;
}

void AirPlayPacketSource::beginCapture() {
    std::lock_guard lock(lock_);
    capturing_ = true;
    head_ = count_ = 0;
}

void AirPlayPacketSource::endCapture() {
    std::lock_guard lock(lock_);
    head_ = count_ = 0;
    capturing_ = false;
}

AirPlayPacketSource::Stats AirPlayPacketSource::stats() const {
    std::lock_guard lock(lock_);
    return stats_;
}

std::int64_t AirPlayPacketSource::bufferedFrames() const {
    std::lock_guard lock(lock_);
    return count_ / 2;
}

std::optional<double> AirPlayPacketSource::inputSampleRate() const {
    std::lock_guard lock(lock_);
    return inputSampleRate_;
}

}  // namespace fw
