// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "Accelerate/BypassCrossfade.hpp"
#include "AudioUnits/AURenderTypes.hpp"
#include "AudioUnits/RenderRecovery.hpp"
#include "CoreAudio/AudioFormat.hpp"
#include "CoreAudio/PCMBuffer.hpp"

namespace fw {

/// The channels of one render call of a built-in unit, as the shell prepared them: the input pulled
/// into the unit's own stereo buffer (right = left for a one-channel input) and the output buffers, with
/// the unit's fallback memory where the host gave none (right = left for a one-buffer list; both null
/// for an empty list).
struct ShellChannels {
    const float* inL = nullptr;
    const float* inR = nullptr;
    float* outL = nullptr;
    float* outR = nullptr;
    std::uint32_t frames = 0;

    bool hasOutput() const noexcept { return outL != nullptr; }
};

/// The render side of the common unit shell, part of every built-in unit's render state: the bypass
/// flag and its crossfade, the buffer the input is pulled into and the two fallback output buffers, all
/// sized for the unit's maximum frames at allocation.
class UnitShell {
public:
    /// Thread: main queue (sequentially consistent store).
    void setBypassed(bool bypassed) noexcept { bypassed_.store(bypassed); }
    bool isBypassed() const noexcept { return bypassed_.load(std::memory_order_acquire); }

    /// Sizes the buffers, and the bypass crossfade for an effect whose output is `latencyFrames` late;
    /// a unit bypassed now starts on its input without a fade. Thread: main queue, while the unit does
    /// not render.
    void allocate(std::uint32_t maxFrames, const AudioFormat& format, std::size_t latencyFrames = 0);
    void deallocate() noexcept;

    bool isAllocated() const noexcept { return inputBuffer_ != nullptr; }
    /// Frames the buffers hold; 0 while not allocated.
    std::uint32_t fallbackCap() const noexcept { return fallbackCap_; }

    /// The checks at the start of every render call, then the pull of input bus 0 and the channel
    /// pointers: −10876 (no connection) without a pull block; −10867 (uninitialised) before allocation or
    /// when the unit's own render state is not `ready`; −10874 for 0 frames or more than allocated; any
    /// failure of the pull unchanged. Nothing is pulled unless the checks pass.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    OSStatus begin(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                   AUAudioFrameCount frameCount, AudioBufferList* outputData,
                   const AURenderPullInputBlock* pullInput, bool ready, ShellChannels& channels) noexcept;

    /// Input beyond ±10 000 (+80 dBFS) is no sound; capping it there keeps the effects' arithmetic finite.
    static constexpr float hottestSample = 10000.0f;

    /// Copies the input into the unit's own buffer with non-finite samples silenced and hot ones capped,
    /// and points `channels` at it, so what is no sound never reaches an effect's state.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void cleanInput(ShellChannels& channels) noexcept;

    /// True when the effect's output is not finite: then it is silenced and counted, and the caller resets
    /// the effect's state, so nothing is left ringing. Call it after the effect, before blendBypass().
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    bool silenceIfNotFinite(const ShellChannels& channels) noexcept {
        float* out[2] = {channels.outL, channels.outR};
        return channels.hasOutput() && recovery_.silenceIfNotFinite(out, 2, channels.frames);
    }
    /// Render calls silenced so far. Thread: any.
    std::uint64_t silencedRenders() const noexcept { return recovery_.silencedBlocks(); }

    /// Blends the effect's output with its (cleaned) input along the bypass crossfade: bypassing and
    /// returning fade over 10 ms with the input delayed by the effect's latency, so neither jumps. Call
    /// it at the end of every render call that has output; the effect keeps running while bypassed.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void blendBypass(const ShellChannels& channels) noexcept;

private:
    std::atomic<bool> bypassed_{false};
    BypassCrossfade bypassFade_;
    RenderRecovery recovery_;
    std::unique_ptr<PCMBuffer> inputBuffer_;
    std::vector<float> outFallbackL_;
    std::vector<float> outFallbackR_;
    std::uint32_t fallbackCap_ = 0;
};

}  // namespace fw
