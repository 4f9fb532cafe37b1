// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "FerrowaveCore/Engine/EchoCanceller.hpp"

namespace fw {

/// Adapts capture blocks of any length up to `capacity` to the canceller's fixed 10 ms frames through
/// input and output FIFOs. The output lags the input by exactly one frame: between calls
/// inFill + outFill == frameSize, with 0 <= inFill < frameSize.
class EchoBlockProcessor {
public:
    /// Null when the canceller (stereo reference) cannot be created or `capacity` is negative.
    /// Thread: main queue.
    static std::unique_ptr<EchoBlockProcessor> create(int sampleRate, int capacity);

    /// Replaces `count` samples of `mic` by the cleaned output one frame later. A missing right reference
    /// repeats the left one; no reference at all means silence. Returns false, touching nothing, when
    /// count <= 0 or count > capacity.
    /// Thread: capture I/O thread (real time). Must not: allocate, log, throw, wait.
    bool process(float* mic, const float* refL, const float* refR, int count) noexcept;

    int frameSize() const noexcept { return frameSize_; }
    int capacity() const noexcept { return capacity_; }

    /// Frames the canceller could not clean so far; they passed on as the canceller left them.
    /// Thread: any.
    std::uint64_t rejectedFrames() const noexcept { return aec_->rejectedFrames(); }

    /// The echo path's delay in milliseconds as the canceller found it from the signals; −1 until then.
    /// Thread: any.
    int echoPathDelayMs() const noexcept { return aec_->echoPathDelayMs(); }

private:
    EchoBlockProcessor(std::unique_ptr<EchoCanceller> aec, int capacity);

    int frameSize_;
    int capacity_;
    std::unique_ptr<EchoCanceller> aec_;
    std::vector<float> micIn_;  // processed in place, frame by frame
    std::vector<float> refLIn_;
    std::vector<float> refRIn_;
    std::vector<float> out_;
    std::array<const float*, 2> refPointers_{};
    int inFill_ = 0;
    int outFill_;
};

}  // namespace fw
