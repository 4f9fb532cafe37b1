// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Accelerate/BypassCrossfade.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace fw {

// Fades between an effect's output and its input, counting in position_ from 0 (effect alone) to
// fadeFrames_ (input alone). prepare must run first, since it sizes the delay lines and sets the
// fade length, 480 frames at 48 kHz. process then moves the count one frame at a time toward the
// requested end, so a switch made mid-fade turns back from where it stands.
void BypassCrossfade::prepare(double sampleRate, std::size_t latencyFrames, bool bypassed) {
    fadeFrames_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(fadeSeconds * sampleRate)));
    latency_ = latencyFrames;
    for (DelayLine& delay : delays_) delay.prepare(latency_);
    position_ = bypassed ? fadeFrames_ : 0;
}

void BypassCrossfade::process(bool bypassed, const float* const* input, float* const* output,
                              std::uint32_t channels, std::uint32_t frames) noexcept {
    channels = std::min<std::uint32_t>(channels, maximumChannels);
    const bool settled = position_ == (bypassed ? fadeFrames_ : 0);
    if (settled && latency_ == 0) {
        // Nothing to delay and nothing to blend: the effect alone, or the input alone.
        if (bypassed)
            for (std::uint32_t c = 0; c < channels; ++c)
                if (output[c] && output[c] != input[c]) std::memcpy(output[c], input[c], frames * sizeof(float));
        return;
    }
    std::uint32_t position = position_;
    for (std::uint32_t c = 0; c < channels; ++c) {
        // Every channel restarts from the stored position, so both get the same mix on the same
        // frame.
        position = position_;
        DelayLine& delay = delays_[c];
        float* out = output[c];
        for (std::uint32_t i = 0; i < frames; ++i) {
            float dry = input[c][i];
            if (latency_ > 0) {
                const float now = dry;
                // Reading before the push makes the delay exactly latency_ frames; after it, the
                // tap would be one frame short.
                dry = delay.read(latency_);
                delay.push(now);
            }
            if (!settled) position = bypassed ? std::min(position + 1, fadeFrames_) : position - (position > 0);
            if (!out || position == 0) continue;
            const float mix = static_cast<float>(position) / static_cast<float>(fadeFrames_);
            // At the end the input is written directly, because the blend could round or carry a
            // NaN from the effect's output.
            out[i] = position == fadeFrames_ ? dry : out[i] + mix * (dry - out[i]);
        }
    }
    if (channels > 0) position_ = position;
}

}  // namespace fw
