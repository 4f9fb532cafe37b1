// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/DenoiseRenderState.hpp"

#include <algorithm>
#include <cmath>

namespace fw {

// Runs the left and right channels through separate noise reducers that share one strength.
// allocate builds both processors, render requires both, and deallocate drops them along with the
// shell's buffers. The strength is an atomic that outlives allocation, so it can be set at any
// time and takes effect with the next render call.
void SpectralDenoiseState::setStrength(float strength) noexcept {
    if (std::isnan(strength)) return;
    strength_.store(std::clamp(strength, 0.0f, 1.0f), std::memory_order_relaxed);
}

void SpectralDenoiseState::allocate(std::uint32_t maxFrames, const AudioFormat& format) {
    deallocate();
    left_ = std::make_unique<SpectralChannel>(maxFrames);
    right_ = std::make_unique<SpectralChannel>(maxFrames);
    // Hands the shell the processors' delay, so that the input it blends in for bypass is equally
    // late.
    shell_.allocate(maxFrames, format, SpectralChannel::latencyFrames);
}

void SpectralDenoiseState::deallocate() noexcept {
    left_.reset();
    right_.reset();
    shell_.deallocate();
}

OSStatus SpectralDenoiseState::render(AudioUnitRenderActionFlags* actionFlags,
                                      const AudioTimeStamp* timestamp, AUAudioFrameCount frameCount,
                                      AudioBufferList* outputData,
                                      const AURenderPullInputBlock* pullInput) noexcept {
    ShellChannels io;
    const OSStatus status =
        shell_.begin(actionFlags, timestamp, frameCount, outputData, pullInput, left_ && right_, io);
    if (status != AUStatus::noErr) return status;

    shell_.cleanInput(io);
    const float strength = strength_.load(std::memory_order_relaxed);
    left_->process(io.inL, io.outL, frameCount, strength);
    right_->process(io.inR, io.outR, frameCount, strength);
    // Both sides are reset even if only one went non-finite, so they relearn their noise floors
    // from the same moment.
    if (shell_.silenceIfNotFinite(io)) {
        left_->reset();
        right_->reset();
    }
    shell_.blendBypass(io);
    return AUStatus::noErr;
}

}  // namespace fw
