// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "Accelerate/DelayLine.hpp"

namespace fw {

/// The switch of an effect between what it makes and its input, when it is bypassed or brought back:
/// a linear crossfade over 10 ms, with the input delayed by the effect's latency so that both are in
/// phase and the fade neither jumps nor combs. Settled in bypass, the output is the delayed input.
class BypassCrossfade {
public:
    static constexpr std::size_t maximumChannels = 2;
    static constexpr float fadeSeconds = 0.010f;

    /// Sizes the delay lines for an effect `latencyFrames` late and starts settled in `bypassed`,
    /// without a fade. Thread: not real time, while nothing renders.
    void prepare(double sampleRate, std::size_t latencyFrames, bool bypassed);

    /// Blends `frames` frames of up to two channels: `output[c]` holds the effect's output and receives
    /// the blend with `input[c]`, the effect's input. Call it for every render, also while the effect is
    /// heard alone, so that the delayed input is current when a fade begins. A null output channel only
    /// takes its input into the delay (for channels sharing one output buffer).
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void process(bool bypassed, const float* const* input, float* const* output, std::uint32_t channels,
                 std::uint32_t frames) noexcept;

    /// Settled in bypass: the output is the delayed input, and the effect's own output is not heard.
    /// Thread: render thread.
    bool isSettledInBypass() const noexcept { return position_ == fadeFrames_; }

private:
    std::uint32_t fadeFrames_ = 1;
    std::size_t latency_ = 0;
    std::array<DelayLine, maximumChannels> delays_;
    // How far the fade to the input has come: 0 (effect only) … fadeFrames_ (input only).
    std::uint32_t position_ = 0;
};

}  // namespace fw
