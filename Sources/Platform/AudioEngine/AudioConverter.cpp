// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioConverter.hpp"

#include <algorithm>
#include <cstring>

#include "AudioEngine/ChannelMixing.hpp"
#include "AudioEngine/SampleRateConverter.hpp"

namespace fw {
namespace {
// Converts audio on demand between two formats by letting a resampler pull input through a
// callback. Each pull asks the caller's block for frames, fits them to the output's channel count
// and hands them to the resampler, which fills the output buffer. The last input status, shared
// between the callback and the caller of the conversion, decides the result reported.
constexpr std::uint32_t kMaximumPull = 4096;
}  // namespace

std::unique_ptr<AudioConverter> AudioConverter::make(const AudioFormat& input, const AudioFormat& output) {
    // The negated comparisons also turn away a NaN rate, which `rate <= 0` would let through.
    if (input.channelCount == 0 || output.channelCount == 0 || !(input.sampleRate > 0) || !(output.sampleRate > 0))
        return nullptr;
    try {
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<AudioConverter>(new AudioConverter(input, output));
    } catch (const std::exception&) {
        return nullptr;
    }
}

AudioConverter::AudioConverter(const AudioFormat& input, const AudioFormat& output)
    : input_(input), output_(output) {
    // Resample in the output's channel count, so the channel conversion happens once per input frame.
    resampler_ = std::make_unique<SampleRateConverter>(input.sampleRate, output.sampleRate, output.channelCount,
                                                       kMaximumPull);
}

// Defined here because the unique_ptr needs the complete SampleRateConverter to delete it.
AudioConverter::~AudioConverter() = default;

AudioConverter::OutputStatus AudioConverter::convert(PCMBuffer& output, const InputBlock& input) {
    if (output.channelCount() != output_.channelCount) return OutputStatus::error;
    // Every call starts afresh, so a block that ran dry last time is asked again.
    lastStatus_ = InputStatus::haveData;
    const auto pull = [&](std::uint32_t frames, float* const* channels) {
        // Zeroed first, so frames the block does not deliver stay silent: with 600 of 1000
        // delivered, the last 400 are zeros.
        for (std::uint32_t c = 0; c < output_.channelCount; ++c) std::fill(channels[c], channels[c] + frames, 0.0f);
        if (lastStatus_ != InputStatus::haveData) return;  // silence once the input stopped
        InputStatus status = InputStatus::haveData;
        const PCMBuffer* buffer = input(frames, status);
        if (status != InputStatus::haveData || !buffer) {
            // No buffer despite haveData counts as running dry.
            lastStatus_ = status == InputStatus::haveData ? InputStatus::noDataNow : status;
            return;
        }
        const std::uint32_t available = std::min(buffer->frameLength(), frames);
        ChannelMixing::addConverted(buffer->floatChannelData(), buffer->channelCount(), channels,
                                    output_.channelCount, available, 1.0f);
    };
    const std::uint32_t frames = output.frameCapacity();
    resampler_->convert(output.floatChannelData(), frames, pull);
    output.setFrameLength(frames);
    if (lastStatus_ == InputStatus::endOfStream) return OutputStatus::endOfStream;
    if (lastStatus_ == InputStatus::noDataNow) return OutputStatus::inputRanDry;
    return OutputStatus::haveData;
}

void AudioConverter::reset() {
    resampler_->reset();
    lastStatus_ = InputStatus::haveData;
}

}  // namespace fw
