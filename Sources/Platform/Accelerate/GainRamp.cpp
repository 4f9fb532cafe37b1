// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Accelerate/GainRamp.hpp"

#include <algorithm>
#include <cmath>

namespace fw {

// Scales audio by a gain that moves linearly to its target. setTarget fixes the step and the
// frames remaining, and each block method computes its gains from the unchanged value_, holds the
// target for the rest, then calls advance once to move the state on.
GainRamp::GainRamp(float gain, std::uint32_t length) noexcept
    : length_(std::max<std::uint32_t>(length, 1)), value_(gain), target_(gain) {}

void GainRamp::setTarget(float target) noexcept {
    if (target == target_ || !std::isfinite(target)) return;
    target_ = target;
    // A target set mid-ramp starts a full-length ramp from the present gain: at 0.5 on the way to
    // 1, a new target of 0 over 480 frames gives a step of -0.5/480.
    remaining_ = length_;
    step_ = (target_ - value_) / static_cast<float>(length_);
}

void GainRamp::reset(float gain) noexcept {
    if (!std::isfinite(gain)) return;
    value_ = target_ = gain;
    remaining_ = 0;
}

void GainRamp::advance(std::uint32_t frames) noexcept {
    // Landing on target_ itself drops the rounding error of the steps; at rest it also keeps the
    // leftover step_ from being used.
    if (frames >= remaining_) {
        value_ = target_;
        remaining_ = 0;
        return;
    }
    value_ += step_ * static_cast<float>(frames);
    remaining_ -= frames;
}

void GainRamp::fill(float* gains, std::uint32_t frames) noexcept {
    const std::uint32_t ramped = std::min(frames, remaining_);
    // The i + 1 makes the first frame already one step along, as next() does, so consecutive
    // blocks don't repeat a gain.
    for (std::uint32_t i = 0; i < ramped; ++i) gains[i] = value_ + step_ * static_cast<float>(i + 1);
    std::fill(gains + ramped, gains + frames, target_);
    advance(frames);
}

void GainRamp::apply(float* samples, std::uint32_t frames) noexcept {
    apply(&samples, 1, frames);
}

void GainRamp::apply(float* const* channels, std::uint32_t channelCount, std::uint32_t frames) noexcept {
    const std::uint32_t ramped = std::min(frames, remaining_);
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        float* x = channels[c];
        if (!x) continue;
        for (std::uint32_t i = 0; i < ramped; ++i) x[i] *= value_ + step_ * static_cast<float>(i + 1);
        if (target_ != 1.0f)
            for (std::uint32_t i = ramped; i < frames; ++i) x[i] *= target_;
    }
    // Only after the last channel, since each one computes its ramp from the same value_ and
    // remaining_.
    advance(frames);
}

void GainRamp::applyAdding(const float* in, float* out, std::uint32_t frames) noexcept {
    const std::uint32_t ramped = std::min(frames, remaining_);
    for (std::uint32_t i = 0; i < ramped; ++i) out[i] += (value_ + step_ * static_cast<float>(i + 1)) * in[i];
    if (target_ != 0.0f)
        for (std::uint32_t i = ramped; i < frames; ++i) out[i] += target_ * in[i];
    advance(frames);
}

}  // namespace fw
