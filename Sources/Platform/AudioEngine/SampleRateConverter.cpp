// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/SampleRateConverter.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace fw {

// Runs non-interleaved float input through a soxr resampler that lives as long as the object. In
// each round, convert() refills the input block with pullSize() frames once it is used up, then
// step() resamples from it; input left over stays for the next call. The block holds at least 16
// frames, so the lower bound in pullSize() cannot exceed its upper one.
SampleRateConverter::SampleRateConverter(double inputRate, double outputRate, std::uint32_t channels,
                                         std::uint32_t maximumPullFrames)
    : inputRate_(inputRate),
      outputRate_(outputRate),
      channels_(std::max(channels, 1u)),
      maximumPull_(std::max(maximumPullFrames, 16u)),
      input_(static_cast<std::size_t>(channels_) * maximumPull_, 0.0f),
      inputChannels_(channels_),
      inputCursor_(channels_),
      outputCursor_(channels_) {
    soxr_error_t error = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_ = soxr_create(inputRate, outputRate, channels_, &error, &io, &quality, nullptr);
    if (error || !soxr_) throw std::runtime_error(std::string("sample-rate converter: ") + (error ? error : "?"));
    for (std::uint32_t c = 0; c < channels_; ++c)
        inputChannels_[c] = input_.data() + static_cast<std::size_t>(c) * maximumPull_;
}

SampleRateConverter::~SampleRateConverter() { soxr_delete(soxr_); }

std::uint32_t SampleRateConverter::pullSize(std::uint32_t outputFramesWanted) const noexcept {
    // From 44100 to 48000 Hz, 512 output frames want 470.4 input frames, rounded up to 471.
    const double wanted = std::ceil(outputFramesWanted * inputRate_ / outputRate_);
    return static_cast<std::uint32_t>(std::clamp(wanted, 16.0, static_cast<double>(maximumPull_)));
}

std::uint32_t SampleRateConverter::step(float* const* output, std::uint32_t produced, std::uint32_t frames) noexcept {
    for (std::uint32_t c = 0; c < channels_; ++c) {
        inputCursor_[c] = inputChannels_[c] + inputOffset_;
        outputCursor_[c] = output[c] + produced;
    }
    std::size_t used = 0, made = 0;
    // The resampler may take input without making output while its filter fills, so both counts
    // are reported separately and convert() keeps looping.
    soxr_process(soxr_, inputCursor_.data(), inputAvailable_, &used, outputCursor_.data(), frames - produced, &made);
    inputOffset_ += static_cast<std::uint32_t>(used);
    inputAvailable_ -= static_cast<std::uint32_t>(used);
    return static_cast<std::uint32_t>(made);
}

void SampleRateConverter::fillSilence(float* const* output, std::uint32_t from, std::uint32_t to) noexcept {
    // When convert() has produced every frame, from equals to and nothing is overwritten.
    for (std::uint32_t c = 0; c < channels_ && from < to; ++c) std::fill(output[c] + from, output[c] + to, 0.0f);
}

void SampleRateConverter::reset() noexcept {
    // Both the filter and the buffered input must be emptied, or the old signal would run into the
    // new one.
    soxr_clear(soxr_);
    inputOffset_ = inputAvailable_ = 0;
}

}  // namespace fw
