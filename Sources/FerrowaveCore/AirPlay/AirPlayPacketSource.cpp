// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/AirPlay/AirPlayPacketSource.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "AudioEngine/SampleRateConverter.hpp"
#include "CoreAudio/PCMBuffer.hpp"

namespace fw {
namespace {

// The most input frames the resampler takes at a time: one packet's worth at up to 4× the output rate.
constexpr std::uint32_t kMaximumPullFrames = 1536;
constexpr int kRunInPackets = 64;
// A stream begins with a fade of 10 ms of its input, not with a click.
constexpr std::int64_t kFadeInFrames = 480;

std::int16_t toSample(float value) noexcept {
    if (!(value == value)) return 0;  // not a number
    const float scaled = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
    return static_cast<std::int16_t>(std::lrint(scaled));
}

}  // namespace

AirPlayPacketSource::AirPlayPacketSource(std::int64_t channelOffset, double capacitySeconds)
    : channelOffset_(channelOffset),
      capacity_(static_cast<std::int64_t>(capacitySeconds * 48000) * 2),
      ring_(std::make_unique<std::atomic<float>[]>(
          static_cast<std::size_t>(std::max<std::int64_t>(capacity_, 0)))) {}

AirPlayPacketSource::~AirPlayPacketSource() = default;

float AirPlayPacketSource::push(const PCMBuffer& buffer) noexcept {
    const std::uint32_t frames = buffer.frameLength();
    const float* const* channels = buffer.floatChannelData();
    if (!channels || frames == 0 || buffer.channelCount() == 0) return 0.0f;
    const auto last = static_cast<std::int64_t>(buffer.channelCount()) - 1;
    const float* left = channels[std::clamp<std::int64_t>(channelOffset_, 0, last)];
    const float* right = channels[std::clamp<std::int64_t>(channelOffset_ + 1, 0, last)];
    float peak = 0.0f;
    for (std::uint32_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});

    double unset = 0;
    inputRate_.compare_exchange_strong(unset, buffer.format().sampleRate, std::memory_order_relaxed);
    framesPushed_.fetch_add(frames, std::memory_order_relaxed);
    if (!capturing_.load(std::memory_order_acquire) || capacity_ < 2) return peak;

    // A buffer longer than the ring leaves only its newest frames.
    std::int64_t count = frames;
    std::int64_t skip = 0;
    if (2 * count > capacity_) {
        skip = count - capacity_ / 2;
        count = capacity_ / 2;
        framesDropped_.fetch_add(static_cast<std::uint64_t>(skip), std::memory_order_relaxed);
    }
    const std::int64_t start = written_.load(std::memory_order_relaxed);
    const std::int64_t end = start + 2 * count;
    // Make room before overwriting, so that a reader holding the old frames finds its claim gone.
    std::int64_t read = read_.load(std::memory_order_acquire);
    while (end - read > capacity_) {
        if (read_.compare_exchange_weak(read, end - capacity_, std::memory_order_acq_rel)) {
            framesDropped_.fetch_add(static_cast<std::uint64_t>((end - capacity_ - read) / 2),
                                     std::memory_order_relaxed);
            break;
        }
    }
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t at = (start + 2 * i) % capacity_;
        ring_[static_cast<std::size_t>(at)].store(left[skip + i], std::memory_order_relaxed);
        ring_[static_cast<std::size_t>((at + 1) % capacity_)].store(right[skip + i],
                                                                    std::memory_order_relaxed);
    }
    written_.store(end, std::memory_order_release);
    return peak;
}

void AirPlayPacketSource::pop(std::uint32_t frames, float* left, float* right) noexcept {
    std::int64_t taken = 0;
    std::int64_t available = 0;
    if (capacity_ >= 2) {
        for (;;) {
            std::int64_t read = read_.load(std::memory_order_acquire);
            const std::int64_t written = written_.load(std::memory_order_acquire);
            available = std::max<std::int64_t>(written - read, 0) / 2;
            taken = std::min<std::int64_t>(available, frames);
            for (std::int64_t i = 0; i < taken; ++i) {
                const std::int64_t at = (read + 2 * i) % capacity_;
                left[i] = ring_[static_cast<std::size_t>(at)].load(std::memory_order_relaxed);
                right[i] =
                    ring_[static_cast<std::size_t>((at + 1) % capacity_)].load(std::memory_order_relaxed);
            }
            // The tap moved the start on while these frames were read: they may be overwritten, read again.
            if (read_.compare_exchange_strong(read, read + 2 * taken, std::memory_order_acq_rel)) break;
        }
    }
    for (std::int64_t i = 0; i < taken && fadeInRemaining_ > 0; ++i, --fadeInRemaining_) {
        const float gain = 1.0f - static_cast<float>(fadeInRemaining_) / kFadeInFrames;
        left[i] *= gain;
        right[i] *= gain;
    }
    std::fill(left + taken, left + frames, 0.0f);
    std::fill(right + taken, right + frames, 0.0f);
    if (available < frames) {
        underruns_.fetch_add(1, std::memory_order_relaxed);
        fadeInRemaining_ = kFadeInFrames;
    }
}

void AirPlayPacketSource::makeConverter() {
    const double rate = inputRate_.load(std::memory_order_relaxed);
    if (!converter_ && rate > 0 && !converterFailed_) {
        try {
            converter_ =
                std::make_unique<SampleRateConverter>(rate, RAOPAudio::sampleRate, 2, kMaximumPullFrames);
            // The resampler grows its buffers over its first blocks: run silence through it until they
            // have their final size, so that no later packet allocates.
            float* const output[2] = {convertedLeft_.data(), convertedRight_.data()};
            for (int round = 0; round < kRunInPackets; ++round)
                converter_->convert(output, RAOPAudio::framesPerPacket,
                                    [](std::uint32_t frames, float* const* input) {
                                        std::fill(input[0], input[0] + frames, 0.0f);
                                        std::fill(input[1], input[1] + frames, 0.0f);
                                    });
        } catch (const std::exception&) {
            converterFailed_ = true;
        }
    }
}

AirPlayPacketSource::Packet AirPlayPacketSource::nextPacket() {
    return convertPacket();
}

std::int64_t AirPlayPacketSource::readyFrames() const noexcept {
    const double rate = inputRate_.load(std::memory_order_relaxed);
    if (rate <= 0) return 0;
    // The resampler pulls what one packet needs, and may pull again for the rest of it: twice that,
    // with room for its smallest pulls, never leaves it short.
    const auto pull = static_cast<std::int64_t>(std::ceil(RAOPAudio::framesPerPacket * rate / RAOPAudio::sampleRate));
    return 2 * pull + 64;
}

bool AirPlayPacketSource::packetReady() const noexcept {
    const std::int64_t needed = readyFrames();
    return needed > 0 && bufferedFrames() >= needed;
}

AirPlayPacketSource::Packet AirPlayPacketSource::convertPacket() {
    Packet packet{};
    makeConverter();
    if (!converter_) {
        underruns_.fetch_add(1, std::memory_order_relaxed);
        packetsPulled_.fetch_add(1, std::memory_order_relaxed);
        return packet;
    }
    float* const output[2] = {convertedLeft_.data(), convertedRight_.data()};
    converter_->convert(
        output, RAOPAudio::framesPerPacket,
        [this](std::uint32_t frames, float* const* input) { pop(frames, input[0], input[1]); });
    for (std::size_t i = 0; i < convertedLeft_.size(); ++i) {
        packet[2 * i] = toSample(convertedLeft_[i]);
        packet[2 * i + 1] = toSample(convertedRight_[i]);
    }
    packetsPulled_.fetch_add(1, std::memory_order_relaxed);
    return packet;
}

void AirPlayPacketSource::discard(std::int64_t outputFrames) {
    bool discarded = false;
    for (std::int64_t remaining = outputFrames; remaining >= RAOPAudio::framesPerPacket;
         remaining -= RAOPAudio::framesPerPacket) {
        if (bufferedFrames() < 1) break;
        convertPacket();
        discarded = true;
    }
    // The first packet sent after them begins the stream: it fades in.
    if (discarded) fadeInRemaining_ = kFadeInFrames;
    // Lowered by the whole count even when fewer were made: the counter is only read for diagnostics.
    const std::int64_t pulled = packetsPulled_.load(std::memory_order_relaxed);
    packetsPulled_.store(std::max<std::int64_t>(pulled - outputFrames / RAOPAudio::framesPerPacket, 0),
                         std::memory_order_relaxed);
}

void AirPlayPacketSource::beginCapture() noexcept {
    fadeInRemaining_ = kFadeInFrames;
    read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
    capturing_.store(true, std::memory_order_release);
}

void AirPlayPacketSource::endCapture() noexcept {
    capturing_.store(false, std::memory_order_release);
    read_.store(written_.load(std::memory_order_acquire), std::memory_order_release);
}

AirPlayPacketSource::Stats AirPlayPacketSource::stats() const noexcept {
    return {framesPushed_.load(std::memory_order_relaxed), packetsPulled_.load(std::memory_order_relaxed),
            underruns_.load(std::memory_order_relaxed), framesDropped_.load(std::memory_order_relaxed)};
}

std::int64_t AirPlayPacketSource::bufferedFrames() const noexcept {
    const std::int64_t read = read_.load(std::memory_order_acquire);
    return std::max<std::int64_t>(written_.load(std::memory_order_acquire) - read, 0) / 2;
}

std::optional<double> AirPlayPacketSource::inputSampleRate() const noexcept {
    const double rate = inputRate_.load(std::memory_order_relaxed);
    if (rate > 0) return rate;
    return std::nullopt;
}

}  // namespace fw
