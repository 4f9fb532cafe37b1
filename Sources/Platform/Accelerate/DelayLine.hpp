// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>
#include <vector>

namespace fw {

/// One channel's delay line, sized before rendering: push a sample, read one pushed some samples ago.
class DelayLine {
public:
    /// Makes room for delays up to `maximumDelay` samples and clears the line. Thread: not real time.
    void prepare(std::size_t maximumDelay);
    /// Thread: real time. Must not: allocate, log, throw, wait.
    void reset() noexcept;

    std::size_t maximumDelay() const noexcept { return mask_; }
    /// The sample pushed `delay` pushes ago: 1 is the newest, maximumDelay() the oldest.
    float read(std::size_t delay) const noexcept { return buffer_[(write_ - delay) & mask_]; }
    void push(float sample) noexcept {
        buffer_[write_ & mask_] = sample;
        ++write_;
    }

private:
    std::vector<float> buffer_{0.0f};
    std::size_t mask_ = 0;
    std::size_t write_ = 0;
};

}  // namespace fw
