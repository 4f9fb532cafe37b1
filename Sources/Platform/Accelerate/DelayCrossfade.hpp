// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>

namespace fw {

/// The delay, in samples, of one or more delay lines whose delay changes while audio runs: a change
/// crossfades from the old tap to the new one, so it neither clicks nor bends the pitch. A change
/// that arrives during a fade starts when that fade ends.
class DelayCrossfade {
public:
    /// The two delays to read for one sample, and the share of the second.
    struct Taps {
        std::size_t from = 0;
        std::size_t to = 0;
        float mix = 0.0f;
    };

    /// Thread: not real time.
    void prepare(std::size_t fadeSamples) noexcept { fadeSamples_ = fadeSamples > 0 ? fadeSamples : 1; }
    /// Jumps to `delay` without a fade. Thread: real time.
    void reset(std::size_t delay) noexcept {
        from_ = to_ = target_ = delay;
        progress_ = 0;
    }
    void setTarget(std::size_t delay) noexcept { target_ = delay; }
    /// The delay heard once the current fade, if any, has ended.
    std::size_t delay() const noexcept { return to_; }
    std::size_t target() const noexcept { return target_; }

    /// The taps of the next sample. Thread: real time.
    Taps next() noexcept {
        if (from_ == to_) {
            if (target_ == to_) return {from_, to_, 0.0f};
            to_ = target_;
            progress_ = 0;
        }
        ++progress_;
        const Taps taps{from_, to_, static_cast<float>(progress_) / static_cast<float>(fadeSamples_)};
        if (progress_ >= fadeSamples_) from_ = to_;
        return taps;
    }

private:
    std::size_t fadeSamples_ = 1;
    std::size_t from_ = 0;
    std::size_t to_ = 0;
    std::size_t target_ = 0;
    std::size_t progress_ = 0;
};

}  // namespace fw
