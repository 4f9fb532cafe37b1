// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Accelerate/RealFFT.hpp"

namespace fw {

/// The noise reducer of one channel: a short-time spectral gain over 1024-sample Hann frames at a hop
/// of 256, with the noise floor of each bin tracked as the minimum of its smoothed power over windows
/// of 64 frames. Bins close to their floor are lowered, by up to 1 − 0.92 × strength. The output is the
/// input delayed by 768 samples; at strength 0 it is the input itself, delayed.
class SpectralChannel {
public:
    static constexpr std::size_t n = 1024;
    static constexpr std::size_t hop = 256;
    static constexpr unsigned log2n = 10;
    static constexpr std::size_t bins = n / 2;
    /// The delay of the output behind the input.
    static constexpr std::size_t latencyFrames = n - hop;

    /// Buffers and FIFOs for render calls of up to `maxFrames` frames, and the FFT setup. Throws AUError
    /// (failedInitialization) when the FFT cannot be set up. Thread: main queue.
    explicit SpectralChannel(std::uint32_t maxFrames);
    SpectralChannel(const SpectralChannel&) = delete;
    SpectralChannel& operator=(const SpectralChannel&) = delete;

    /// Takes `count` input samples (silence without `input`) and writes `count` output samples (when
    /// there is an `output`); output that is not processed yet is silence. Input that would overflow
    /// the input FIFO is dropped.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void process(const float* input, float* output, std::size_t count, float strength) noexcept;

    /// Back to the state construction left: what it has heard, and its noise floors, forgotten.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void reset() noexcept;

private:
    void processFrame(float strength) noexcept;

    std::unique_ptr<RealFFT> fft_;
    std::array<float, n> window_{};
    float frameScale_ = 0.0f;
    std::array<float, n> inRing_{};
    std::array<float, n> overlap_{};
    std::array<float, n> work_{};
    std::array<float, bins> realp_{};
    std::array<float, bins> imagp_{};
    std::array<float, bins> pSmooth_{};
    std::array<float, bins> pMin_{};
    std::array<float, bins> pMin2_{};
    std::int64_t frameIdx_ = 0;
    bool primed_ = false;
    std::vector<float> inFifo_;
    std::size_t inFifoCount_ = 0;
    std::vector<float> outFifo_;
    std::size_t outFifoCount_ = 0;

    static constexpr std::int64_t noiseWindow = 64;
    static constexpr float pSmoothCoeff = 0.88f;
    static constexpr float bias = 4.0f;
    static constexpr float overSub = 2.0f;
    static constexpr float gainFloor = 0.08f;
};

}  // namespace fw
