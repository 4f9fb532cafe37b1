// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstddef>

#include "Accelerate/Biquad.hpp"

namespace fw {

/// A second-order section for filters whose controls move while audio runs: frequency, gain and Q glide
/// to their targets and the coefficients are redesigned every few samples while they move; switching
/// the section off, or to another shape, fades it out and in again. Up to maximumChannels channels share
/// one design and keep a state each. A section that does nothing (off, or a peak or shelf at 0 dB) costs
/// nothing.
class GlidingBiquad {
public:
    static constexpr std::size_t maximumChannels = 2;

    struct Settings {
        BiquadShape shape = BiquadShape::peak;
        float frequency = 1000.0f;
        float gainDB = 0.0f;
        float q = 0.70710678f;
        bool enabled = true;

        friend bool operator==(const Settings&, const Settings&) = default;
    };

    /// Sets the rate and jumps to `settings` with a clear state. Thread: any, not while processing.
    void prepare(float sampleRate, const Settings& settings) noexcept;
    /// Jumps to `settings` and clears the state. Thread: render thread (real time), or any while not
    /// processing. Must not: allocate, log, throw, wait.
    void reset(const Settings& settings) noexcept;
    /// What the section moves to from now on. Thread: render thread (real time).
    /// A frequency or Q that is not a positive number, or a gain that is not finite, keeps its last target.
    void setTarget(const Settings& settings) noexcept;
    const Settings& target() const noexcept { return target_; }

    /// Filters `frames` samples of each of `channelCount` (at most maximumChannels) channels in place.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void process(float* const* channels, std::size_t channelCount, std::size_t frames) noexcept;

private:
    /// Moves the controls one step toward their targets; true when that gave design_ new coefficients,
    /// which the sections then take sample by sample.
    bool glideOneStep() noexcept;
    void snapToTarget() noexcept;
    void redesign() noexcept;
    void clearState() noexcept;
    bool isTransparent() const noexcept;
    void processPair(float* left, float* right, std::size_t frames) noexcept;

    float sampleRate_ = 48000.0f;
    Settings target_;
    float targetLogFrequency_ = 0.0f;
    float targetLogQ_ = 0.0f;
    // What the design uses now: the shape, the logarithm of frequency and Q, the gain, and the share of
    // the filtered signal in the output.
    BiquadShape shape_ = BiquadShape::peak;
    float logFrequency_ = 0.0f;
    float logQ_ = 0.0f;
    float gainDB_ = 0.0f;
    float wet_ = 1.0f;
    float glideCoefficient_ = 0.0f;
    float fadeStep_ = 0.0f;
    Biquad design_;
    std::array<Biquad, maximumChannels> sections_;
};

}  // namespace fw
