// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <cstring>

#include "Accelerate/VectorOps.hpp"
#include "AudioUnits/AURenderTypes.hpp"

namespace fw::LV2RenderIO {

inline constexpr std::uint32_t maximumChannels = 2;
// Beyond ±10 000 (+80 dBFS) nothing is sound any more; no plug-in is handed more.
inline constexpr float hottestSample = 10000.0f;

/// One render call's channels: the cleaned input in the unit's memory and the output buffers.
struct Block {
    std::uint32_t channels = 0;
    float* in[maximumChannels] = {};
    float* out[maximumChannels] = {};
};

/// Pulls `frames` frames of `block.channels` channels into `input` (channel c at c × stride), with
/// non-finite and runaway samples cleaned, and points `block.out` at the output buffers (at `fallback`
/// where the host supplies none); further output channels are silenced.
/// Thread: render thread (real time). Must not: allocate, log, throw, wait.
inline OSStatus pull(Block& block, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time,
                     std::uint32_t frames, AudioBufferList* output, const AURenderPullInputBlock& pullInput,
                     float* input, float* fallback, std::size_t stride) noexcept {
    const std::uint32_t n = block.channels;
    AudioBuffer pulled[maximumChannels];
    for (std::uint32_t c = 0; c < n; ++c) {
        block.in[c] = input + c * stride;
        pulled[c] = {1, frames * 4u, block.in[c]};
    }
    AudioBufferList pullList{n, pulled};
    if (const OSStatus status = pullInput(flags, time, frames, 0, &pullList); status != AUStatus::noErr) return status;
    for (std::uint32_t c = 0; c < n; ++c) {
        // The source may have answered with memory of its own; the plug-in reads a copy of ours.
        if (pulled[c].data != block.in[c]) {
            if (pulled[c].data) std::memcpy(block.in[c], pulled[c].data, frames * sizeof(float));
            else std::memset(block.in[c], 0, frames * sizeof(float));
        }
        VectorOps::clean(block.in[c], hottestSample, block.in[c], frames);
    }
    for (std::uint32_t b = 0; b < output->numberBuffers; ++b) {
        AudioBuffer& buffer = output->buffers[b];
        if (!buffer.data && b < maximumChannels) buffer.data = fallback + b * stride;
        buffer.dataByteSize = frames * 4u;
        if (b < n) block.out[b] = static_cast<float*>(buffer.data);
        else if (buffer.data) std::memset(buffer.data, 0, frames * sizeof(float));
    }
    return AUStatus::noErr;
}

/// What every render checks before it pulls: a connected input, prepared resources and a frame count
/// within `maxFrames`; a call without output buffers renders nothing (noErr, `block.channels` 0). Then
/// pull() for up to `channels` channels.
/// Thread: render thread (real time). Must not: allocate, log, throw, wait.
inline OSStatus begin(Block& block, bool prepared, std::uint32_t channels, std::uint32_t maxFrames,
                      AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, std::uint32_t frames,
                      AudioBufferList* output, const AURenderPullInputBlock* pullInput, float* input,
                      float* fallback) noexcept {
    if (!pullInput || !*pullInput) return AUStatus::noConnection;
    if (!prepared) return AUStatus::uninitialized;
    if (frames == 0 || frames > maxFrames) return AUStatus::tooManyFramesToProcess;
    if (!output || output->numberBuffers == 0) return AUStatus::noErr;
    block.channels = std::min(output->numberBuffers, channels);
    return pull(block, flags, time, frames, output, *pullInput, input, fallback, maxFrames);
}

/// Silences a block whose output is not finite; true when it was.
inline bool silenceUnlessFinite(const Block& block, std::uint32_t frames) noexcept {
    bool finite = true;
    for (std::uint32_t c = 0; c < block.channels; ++c) finite = finite && VectorOps::allFinite(block.out[c], frames);
    if (!finite)
        for (std::uint32_t c = 0; c < block.channels; ++c) std::memset(block.out[c], 0, frames * sizeof(float));
    return finite;
}

/// The input heard as it is.
inline void passThrough(const Block& block, std::uint32_t frames) noexcept {
    for (std::uint32_t c = 0; c < block.channels; ++c)
        if (block.out[c] != block.in[c]) std::memcpy(block.out[c], block.in[c], frames * sizeof(float));
}

}  // namespace fw::LV2RenderIO
