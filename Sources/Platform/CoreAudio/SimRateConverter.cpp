// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/SimRateConverter.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace fw {

// Drives a libsoxr resampler for one stream in one direction, cycle by cycle. The constructor
// sizes the buffers, creates the resampler and runs silence through it to measure the latency; the
// first real cycle then anchors the sub-device position. From there pull() alternates between
// handOut(), reading and convertRead(), while push() loops over feed(), and both advance cursor_
// without gaps. Zero channels or frames are raised to 1.
SimRateConverter::SimRateConverter(Direction direction, double fromRate, double toRate,
                                   std::uint32_t channels, std::uint32_t frames)
    : direction_(direction),
      fromRate_(fromRate),
      toRate_(toRate),
      channels_(std::max(channels, 1u)),
      frames_(std::max(frames, 1u)) {
    // Source frames for one output cycle, rounded up and at least 16: 512 frames from 44100 to
    // 48000 need 470.4, so 471.
    chunk_ = static_cast<std::uint32_t>(std::max(16.0, std::ceil(frames_ * fromRate_ / toRate_)));
    const auto made = static_cast<std::size_t>(std::ceil(frames_ * toRate_ / fromRate_));
    input_.assign(static_cast<std::size_t>(chunk_) * channels_, 0.0f);
    // Room for twice a cycle's output plus 2048 frames: 512 frames from 44100 to 48000 make 558,
    // so 3164 frames.
    output_.assign((2 * made + 2048) * channels_, 0.0f);

    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);  // no worker threads of its own
    soxr_ = soxr_create(fromRate_, toRate_, channels_, &error, &io, &quality, &runtime);
    if (error || !soxr_)
        throw std::runtime_error(std::string("sample-rate conversion: ") + (error ? error : "?"));
    // Has to come last: it already runs pull() or push(), which need the resampler and both
    // buffers.
    runIn();
}

SimRateConverter::~SimRateConverter() {
    soxr_delete(soxr_);
}

// Tells whether this converter can be kept for the given setup. It raises zeros to 1 as the
// constructor does, so a request with 0 channels matches a converter made with 0; the rates must
// be exactly equal.
bool SimRateConverter::converts(Direction direction, double fromRate, double toRate, std::uint32_t channels,
                                std::uint32_t frames) const noexcept {
    return direction == direction_ && fromRate == fromRate_ && toRate == toRate_ &&
           std::max(channels, 1u) == channels_ && std::max(frames, 1u) == frames_;
}

void SimRateConverter::runIn() {
    // The resampler grows its buffers over its first blocks: run silence through it until they have
    // their final size, and learn how much it holds back at most.
    const std::uint32_t rounds = std::max(16u, 16384u / frames_);
    // Serves as the destination when pulling and as the silent source when pushing. The empty read
    // callback leaves input_ at its initial zeros.
    std::vector<float> cycle(static_cast<std::size_t>(frames_) * channels_, 0.0f);
    double most = 0;
    for (std::uint32_t round = 0; round < rounds; ++round) {
        if (direction_ == Direction::fromSubDevice)
            pull(0, cycle.data(), [](std::int64_t, std::uint32_t, float*) {});
        else
            push(0, cycle.data(), [](std::int64_t, std::uint32_t, const float*) {});
        most = std::max(most, held());
    }
    // Held frames vary from cycle to cycle, so the peak is rounded up and given 16 frames of
    // margin: a peak of 700.3 gives 717.
    latency_ = static_cast<std::int64_t>(std::ceil(most)) + 16;
    // Drops the positions counted during the run-in, so the first real cycle anchors afresh; the
    // resampler itself stays filled with silence.
    anchored_ = false;
}

void SimRateConverter::anchor(std::int64_t position) noexcept {
    // Reading: the next frame out stands for `held()` frames before the next read, and is to stand for
    // `position - latency_`. Writing: the next input frame comes out after `held()` frames, at
    // `position + latency_`.
    const auto held = static_cast<std::int64_t>(std::llround(this->held()));
    // With position 10000, latency 717 and 700 frames held, reading starts at 9983 and writing at
    // 10017.
    cursor_ =
        direction_ == Direction::fromSubDevice ? position - latency_ + held : position + latency_ - held;
    anchored_ = true;
}

// The resampler reports its delay in output frames, so pulling scales it back to source frames:
// 100 unconverted plus 480 pending from 44100 to 48000 is 100 + 441 = 541. When pushing,
// converted_ stays 0 and output frames are already sub-device frames.
double SimRateConverter::held() const noexcept {
    const double pending = soxr_delay(soxr_) + converted_;  // output frames
    return direction_ == Direction::fromSubDevice ? available_ + pending * fromRate_ / toRate_ : pending;
}

// Overwrites output_ from its start, so pull() calls it only once converted_ is 0. Input the
// resampler did not take stays at offset_ for the next round, and making no frames is normal:
// pull() goes on to read more.
void SimRateConverter::convertRead() noexcept {
    std::size_t used = 0, made = 0;
    soxr_process(soxr_, input_.data() + static_cast<std::size_t>(offset_) * channels_, available_, &used,
                 output_.data(), output_.size() / channels_, &made);
    offset_ += static_cast<std::uint32_t>(used);
    available_ -= static_cast<std::uint32_t>(used);
    convertedOffset_ = 0;
    converted_ = static_cast<std::uint32_t>(made);
}

// What does not fit stays for the next cycle: of 600 converted frames with 512 wanted, 88 remain
// at offset 512.
std::uint32_t SimRateConverter::handOut(float* out, std::uint32_t wanted) noexcept {
    const std::uint32_t count = std::min(wanted, converted_);
    const float* from = output_.data() + static_cast<std::size_t>(convertedOffset_) * channels_;
    std::copy(from, from + static_cast<std::size_t>(count) * channels_, out);
    convertedOffset_ += count;
    converted_ -= count;
    return count;
}

// Each call overwrites output_, so push() writes the result out before feeding again.
std::uint32_t SimRateConverter::feed(const float* in, std::uint32_t count, std::uint32_t& consumed) noexcept {
    std::size_t used = 0, made = 0;
    soxr_process(soxr_, in, count, &used, output_.data(), output_.size() / channels_, &made);
    consumed += static_cast<std::uint32_t>(used);
    return static_cast<std::uint32_t>(made);
}

// Fills from frame `from` to the end of the cycle; after a complete cycle the range is empty.
void SimRateConverter::silence(float* out, std::uint32_t from) noexcept {
    std::fill(out + static_cast<std::size_t>(from) * channels_,
              out + static_cast<std::size_t>(frames_) * channels_, 0.0f);
}

}  // namespace fw
