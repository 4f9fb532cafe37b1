// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace fw {

/// What a simulated input or program produces: a function of the absolute frame index at the
/// reader's sample rate, so every reader of one source at one moment sees the same samples.
class SimulatedSignal {
public:
    using Generator = std::function<float(std::uint32_t channel, std::int64_t frame, double sampleRate)>;

    /// Silence (the default).
    SimulatedSignal();

    static SimulatedSignal silence() { return SimulatedSignal(); }
    /// amplitude · sin(2π · frequency · t + phase), the same on every channel.
    static SimulatedSignal sine(double frequency, float amplitude, double phase = 0);
    /// Uniform noise in ±amplitude, reproducible from `seed`, different per channel.
    static SimulatedSignal noise(float amplitude, std::uint32_t seed = 1);
    /// One sample of `amplitude` at absolute frame `atFrame`, silence elsewhere.
    static SimulatedSignal impulse(std::int64_t atFrame, float amplitude = 1.0f);
    /// `samples` (one channel, used for every channel) from absolute frame `startFrame` on; repeated
    /// when `loop`, silent after the end otherwise.
    static SimulatedSignal samples(std::vector<float> samples, std::int64_t startFrame = 0,
                                   bool loop = false);
    /// Any function of channel, frame and rate.
    static SimulatedSignal function(Generator generator);

    bool isSilent() const noexcept { return !generator_; }

    /// Adds frames [startFrame, startFrame + frames) of `channel` to out[0], out[stride], …
    void mixInto(std::uint32_t channel, std::int64_t startFrame, std::uint32_t frames, double sampleRate,
                 float* out, std::size_t stride = 1) const;

private:
    explicit SimulatedSignal(Generator generator);
    std::shared_ptr<const Generator> generator_;
};

}  // namespace fw
