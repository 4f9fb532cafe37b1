// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cmath>
#include <cstdint>

namespace fw {

/// A control value (a gain, a mix, a threshold) that approaches its target sample by sample along an
/// exponential, so a change never steps. Thread: the thread that processes, real time.
class SmoothedValue {
public:
    /// The time constant of the gains that the engine itself applies (volumes, crosspoints, bypass):
    /// a change is 63 % done after 5 ms and inaudibly close after 50 ms.
    static constexpr float gainTimeConstant = 0.005f;

    /// Sets the speed: about 63 % of a change is done after `timeConstant` seconds.
    void prepare(float sampleRate, float timeConstant) noexcept {
        coefficient_ = 1.0f - std::exp(-1.0f / (timeConstant * sampleRate));
    }
    /// Jumps to `value`. A value that is not finite is ignored, here and as a target: it would stay in
    /// the value for good.
    void reset(float value) noexcept {
        if (std::isfinite(value)) value_ = target_ = value;
    }
    void setTarget(float target) noexcept {
        if (std::isfinite(target)) target_ = target;
    }
    float target() const noexcept { return target_; }
    float value() const noexcept { return value_; }
    bool isSettled() const noexcept { return value_ == target_; }
    /// Settled at exactly `value`: what it scales is silent (0) or unchanged (1).
    bool isSettledAt(float value) const noexcept { return value_ == value && target_ == value; }

    /// The value for the next sample.
    float next() noexcept {
        if (value_ == target_) return value_;
        const float moved = value_ + (target_ - value_) * coefficient_;
        // Snap once the rest is far below anything audible, so settled values compare equal; also when a
        // step is too small to change the value any more (a slow curve near 1 would otherwise stop short).
        value_ = moved == value_ || std::abs(target_ - moved) <= 1e-6f * (1.0f + std::abs(target_)) ? target_ : moved;
        return value_;
    }

    /// Writes the values of the next `frames` samples to `values`.
    void fill(float* values, std::uint32_t frames) noexcept {
        for (std::uint32_t i = 0; i < frames; ++i) values[i] = next();
    }
    /// Multiplies the next `frames` samples of `samples` by the value.
    void scale(float* samples, std::uint32_t frames) noexcept {
        if (isSettled()) {
            for (std::uint32_t i = 0; i < frames; ++i) samples[i] *= value_;
            return;
        }
        for (std::uint32_t i = 0; i < frames; ++i) samples[i] *= next();
    }
    /// Adds the next `frames` samples of `in` times the value to `out`.
    void scaleAdding(const float* in, float* out, std::uint32_t frames) noexcept {
        if (isSettled()) {
            for (std::uint32_t i = 0; i < frames; ++i) out[i] += value_ * in[i];
            return;
        }
        for (std::uint32_t i = 0; i < frames; ++i) out[i] += next() * in[i];
    }

private:
    float coefficient_ = 1.0f;
    float value_ = 0.0f;
    float target_ = 0.0f;
};

}  // namespace fw
