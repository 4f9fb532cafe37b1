// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>

#include "AudioUnits/Effects/EffectParameters.hpp"

namespace fw {

/// The signal processing of one platform effect, driven by EffectUnit: prepared on the main queue,
/// then reset and run on the render thread. Channels are processed in place.
class EffectKernel {
public:
    virtual ~EffectKernel() = default;

    /// Sizes every buffer and makes every plan for `channels` (1 or 2) channels of at most
    /// `maximumFrames` frames at `sampleRate`, then resets. Thread: main queue, while nothing renders.
    virtual void prepare(const EffectParameters& parameters, double sampleRate, std::uint32_t channels,
                         std::uint32_t maximumFrames) = 0;
    /// Forgets what it has heard and takes the current parameter values without gliding.
    /// Thread: render thread (real time), or main queue while nothing renders. Must not: allocate, log,
    /// throw, wait.
    virtual void reset(const EffectParameters& parameters) noexcept = 0;
    /// Processes `frames` frames of `channelCount` (up to the prepared count) channels in place;
    /// parameter changes glide. Thread: render thread (real time). Must not: allocate, log, throw, wait.
    virtual void process(const EffectParameters& parameters, float* const* channels, std::uint32_t channelCount,
                         std::uint32_t frames) noexcept = 0;
    /// Seconds by which the output lags the input with these values at `sampleRate`. Thread: any.
    virtual double latency(const EffectParameters& parameters, double sampleRate) const {
        (void)parameters, (void)sampleRate;
        return 0;
    }
    /// Seconds its output may go on sounding, or its state go on moving, after its input has fallen
    /// silent, with these values. The base: its latency, for a kernel whose output dies away with its
    /// state (a filter's ringing is heard by a host that also waits for its output to fall quiet).
    /// Thread: any.
    virtual double tailTime(const EffectParameters& parameters, double sampleRate) const {
        return latency(parameters, sampleRate);
    }
};

}  // namespace fw
