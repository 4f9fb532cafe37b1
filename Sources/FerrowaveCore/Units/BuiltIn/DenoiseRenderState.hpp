// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <memory>

#include "AudioUnits/AURenderTypes.hpp"
#include "CoreAudio/AudioFormat.hpp"
#include "FerrowaveCore/Units/BuiltIn/DenoiseChannel.hpp"
#include "FerrowaveCore/Units/BuiltIn/UnitShell.hpp"

namespace fw {

/// The render state of the noise reducer, shared by the unit and its render block: the strength, one
/// channel processor per side (while allocated) and the shell's buffers.
class SpectralDenoiseState {
public:
    /// The strength, limited to 0…1 (a NaN is ignored). Thread: main queue; the render thread reads it
    /// once per render call.
    void setStrength(float strength) noexcept;
    float strength() const noexcept { return strength_.load(std::memory_order_relaxed); }

    /// New channel processors, so noise tracking starts afresh, and the shell's buffers. Throws what
    /// stops it. Thread: main queue, while the unit does not render.
    void allocate(std::uint32_t maxFrames, const AudioFormat& format);
    void deallocate() noexcept;

    UnitShell& shell() noexcept { return shell_; }

    /// One render call: the shell's checks and pull (also −10867 without channel processors), then each
    /// channel through its processor, also while bypassed, blended with the input (768 frames late, as
    /// the processed signal) by the shell's bypass crossfade.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    OSStatus render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                    AUAudioFrameCount frameCount, AudioBufferList* outputData,
                    const AURenderPullInputBlock* pullInput) noexcept;

private:
    std::atomic<float> strength_{0.5f};
    std::unique_ptr<SpectralChannel> left_;
    std::unique_ptr<SpectralChannel> right_;
    UnitShell shell_;
};

}  // namespace fw
