// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <vector>

struct soxr;

namespace fw {

/// Streaming sample-rate conversion of non-interleaved float audio (high quality, through libsoxr).
/// All memory is taken at construction; convert() is real time safe.
class SampleRateConverter {
public:
    /// `maximumPullFrames` bounds each pull. Throws std::runtime_error when the converter cannot be made.
    SampleRateConverter(double inputRate, double outputRate, std::uint32_t channels,
                        std::uint32_t maximumPullFrames);
    ~SampleRateConverter();
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    /// Writes exactly `frames` output frames into `output`, pulling as much input as that takes:
    /// `pull(frames, channels)` fills `frames` frames of every channel with the next input.
    /// Thread: one thread at a time (real time safe when `pull` is).
    template <typename Pull>
    void convert(float* const* output, std::uint32_t frames, Pull&& pull) noexcept {
        std::uint32_t produced = 0;
        // Bounded: each round consumes input, produces output or pulls fresh input.
        for (int round = 0; produced < frames && round < 1024; ++round) {
            if (inputAvailable_ == 0) {
                const std::uint32_t count = pullSize(frames - produced);
                pull(count, inputChannels_.data());
                inputOffset_ = 0;
                inputAvailable_ = count;
            }
            produced += step(output, produced, frames);
        }
        fillSilence(output, produced, frames);
    }

    /// Forgets buffered input and the filter's history.
    void reset() noexcept;

    double inputRate() const noexcept { return inputRate_; }
    double outputRate() const noexcept { return outputRate_; }

private:
    std::uint32_t pullSize(std::uint32_t outputFramesWanted) const noexcept;
    /// One pass of the resampler over the buffered input; returns the frames it made.
    std::uint32_t step(float* const* output, std::uint32_t produced, std::uint32_t frames) noexcept;
    void fillSilence(float* const* output, std::uint32_t from, std::uint32_t to) noexcept;

    double inputRate_;
    double outputRate_;
    std::uint32_t channels_;
    std::uint32_t maximumPull_;
    soxr* soxr_ = nullptr;
    std::vector<float> input_;  // channels_ × maximumPull_
    std::vector<float*> inputChannels_;
    std::vector<const float*> inputCursor_;
    std::vector<float*> outputCursor_;
    std::uint32_t inputOffset_ = 0;
    std::uint32_t inputAvailable_ = 0;
};

}  // namespace fw
