// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cmath>

namespace fw {

/// A control value (a gain, a mix, a threshold) that approaches its target sample by sample along an
/// exponential, so a change never steps. Thread: the thread that processes, real time.
class SmoothedValue {
public:
    /// Sets the speed: about 63 % of a change is done after `timeConstant` seconds.
    void prepare(float sampleRate, float timeConstant) noexcept {
        coefficient_ = 1.0f - std::exp(-1.0f / (timeConstant * sampleRate));
    }
    /// Jumps to `value`.
    void reset(float value) noexcept { value_ = target_ = value; }
    void setTarget(float target) noexcept { target_ = target; }
    float target() const noexcept { return target_; }
    float value() const noexcept { return value_; }
    bool isSettled() const noexcept { return value_ == target_; }

    /// The value for the next sample.
    float next() noexcept {
        if (value_ == target_) return value_;
        value_ += (target_ - value_) * coefficient_;
        // Snap once the rest is far below anything audible, so settled values compare equal.
        if (std::abs(target_ - value_) <= 1e-6f * (1.0f + std::abs(target_))) value_ = target_;
        return value_;
    }

private:
    float coefficient_ = 1.0f;
    float value_ = 0.0f;
    float target_ = 0.0f;
};

}  // namespace fw
