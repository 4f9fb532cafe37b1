// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "CoreAudio/PCMBuffer.hpp"

namespace fw {

class SampleRateConverter;

/// Streaming conversion between two standard formats: sample rate (high quality) and channel count.
/// Output is made on demand; input is asked for through a block as the conversion needs it.
class AudioConverter {
public:
    enum class InputStatus { haveData, noDataNow, endOfStream };
    enum class OutputStatus { haveData, inputRanDry, endOfStream, error };

    /// Hands `frames` frames of the input format, or none with a status saying why not.
    /// Thread: the converting thread.
    using InputBlock = std::function<const PCMBuffer*(std::uint32_t frames, InputStatus& status)>;

    /// Nothing when the conversion cannot be made (no channels, no rate). Thread: any.
    static std::unique_ptr<AudioConverter> make(const AudioFormat& input, const AudioFormat& output);
    ~AudioConverter();

    const AudioFormat& inputFormat() const noexcept { return input_; }
    const AudioFormat& outputFormat() const noexcept { return output_; }

    /// Fills `output` to its frame capacity (frameLength() says how far it got): haveData when full,
    /// inputRanDry or endOfStream when the input stopped early (the rest of the buffer is silence).
    /// Thread: one thread at a time.
    OutputStatus convert(PCMBuffer& output, const InputBlock& input);

    /// Forgets buffered input and the filter's history.
    void reset();

private:
    AudioConverter(const AudioFormat& input, const AudioFormat& output);

    AudioFormat input_;
    AudioFormat output_;
    std::unique_ptr<SampleRateConverter> resampler_;
    InputStatus lastStatus_ = InputStatus::haveData;
};

}  // namespace fw
