// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

namespace fw {

/// A gain that never jumps: a new target is reached in a straight line over a fixed number of frames
/// (10 ms at 48 kHz unless set), so that a change of a volume, a crosspoint or a bypass does not click.
/// The render thread that applies the gain owns it; other threads hand it targets through atomics.
/// Thread: one thread at a time. Must not (every member): allocate, log, throw, wait.
class GainRamp {
public:
    static constexpr std::uint32_t defaultLength = 480;

    explicit GainRamp(float gain = 1.0f, std::uint32_t length = defaultLength) noexcept;

    /// Starts moving from the present gain toward `target`; the target it already has changes nothing,
    /// and one that is not finite is ignored.
    void setTarget(float target) noexcept;
    /// Jumps to `gain`: only before anything has been heard through the ramp.
    void reset(float gain) noexcept;

    /// The gain of the last frame it scaled: the target once a ramp is done.
    float value() const noexcept { return value_; }
    float target() const noexcept { return target_; }
    bool isRamping() const noexcept { return remaining_ > 0; }
    /// At rest at exactly 0: whatever it scales is silent.
    bool isSilent() const noexcept { return remaining_ == 0 && target_ == 0.0f; }
    /// At rest at exactly 1: whatever it scales passes unchanged.
    bool isUnity() const noexcept { return remaining_ == 0 && target_ == 1.0f; }

    /// The gain of the next frame, moving on by one.
    float next() noexcept {
        if (remaining_ == 0) return value_;
        value_ = --remaining_ == 0 ? target_ : value_ + step_;
        return value_;
    }
    /// Writes the gain of each of the next `frames` frames to `gains` and moves on by that many frames.
    void fill(float* gains, std::uint32_t frames) noexcept;
    /// Multiplies the next `frames` frames of `samples` by the gain and moves on.
    void apply(float* samples, std::uint32_t frames) noexcept;
    /// Multiplies the next `frames` frames of every buffer (null ones are skipped) by the same gain, then
    /// moves on once.
    void apply(float* const* channels, std::uint32_t channelCount, std::uint32_t frames) noexcept;
    /// Adds the next `frames` frames of `in` times the gain to `out` and moves on.
    void applyAdding(const float* in, float* out, std::uint32_t frames) noexcept;

private:
    void advance(std::uint32_t frames) noexcept;

    std::uint32_t length_;
    float value_;
    float target_;
    float step_ = 0.0f;
    std::uint32_t remaining_ = 0;
};

}  // namespace fw
