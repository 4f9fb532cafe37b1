// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/AWState.hpp"

#include <algorithm>
#include <cmath>

namespace fw {

// Runs one dynamics kernel through the function table in its AWKind. setKind comes first and fixes
// the parameter count, allocate then creates the instance and loads the stored values, and render
// drives it until deallocate destroys it. A parameter change crosses to the render thread through
// the atomics in targets_; render notices that a target differs from rampTo_ and starts a glide.
// The ramp fields belong to render once allocate has set them, so nothing else may write them
// while rendering.
AWState::~AWState() {
    deallocate();
}

void AWState::setKind(const AWKind& kind) {
    kind_ = kind;
    paramValues_.clear();
    for (const AWParam& param : kind.params) paramValues_.push_back(param.def);
    // The target and ramp arrays have maxParams slots and every loop over them runs to
    // paramValues_.size(), so this cut keeps them in range.
    paramValues_.resize(std::min(paramValues_.size(), maxParams));
    for (std::size_t i = 0; i < paramValues_.size(); ++i)
        targets_[i].store(paramValues_[i], std::memory_order_relaxed);
}

void AWState::setParam(int index, float value) {
    if (!std::isfinite(value) || index < 0 || static_cast<std::size_t>(index) >= paramValues_.size()) return;
    paramValues_[static_cast<std::size_t>(index)] = value;
    // Relaxed order is enough: each target stands alone and publishes no other data.
    targets_[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
}

void AWState::allocate(std::uint32_t maxFrames, const AudioFormat& format, double sampleRate) {
    deallocate();
    sampleRate_ = sampleRate;
    if (kind_) {
        handle_ = kind_->create();
        if (handle_)
            for (std::size_t i = 0; i < paramValues_.size(); ++i)
                kind_->setParam(handle_, static_cast<std::int32_t>(i), paramValues_[i]);
    }
    // A new instance starts at the stored values; only later changes glide.
    for (std::size_t i = 0; i < paramValues_.size(); ++i) rampFrom_[i] = rampTo_[i] = paramValues_[i];
    // A finished ramp makes render process whole buffers until a target changes.
    rampDone_ = paramRampFrames;
    shell_.allocate(maxFrames, format);
}

// Linear between the two ends: from 0.2 to 0.6 with 32 of 128 frames done, progress is 0.25 and
// the value 0.3.
float AWState::rampValue(std::size_t index) const noexcept {
    const float progress = static_cast<float>(rampDone_) / static_cast<float>(paramRampFrames);
    return rampFrom_[index] + (rampTo_[index] - rampFrom_[index]) * progress;
}

void AWState::deallocate() noexcept {
    // The handle must go back to the kind that created it, so the kind may not change while an
    // instance lives.
    if (handle_ && kind_) kind_->destroy(handle_);
    handle_ = nullptr;
    shell_.deallocate();
}

OSStatus AWState::render(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                         AUAudioFrameCount frameCount, AudioBufferList* outputData,
                         const AURenderPullInputBlock* pullInput) noexcept {
    ShellChannels io;
    const OSStatus status =
        shell_.begin(actionFlags, timestamp, frameCount, outputData, pullInput, handle_ && kind_, io);
    if (status != AUStatus::noErr) return status;

    if (!io.hasOutput()) return AUStatus::noErr;

    shell_.cleanInput(io);
    for (std::size_t i = 0; i < paramValues_.size(); ++i) {
        const float target = targets_[i].load(std::memory_order_relaxed);
        if (target == rampTo_[i]) continue;
        // A new target: glide from wherever the kernel is now, all parameters on one clock.
        for (std::size_t j = 0; j < paramValues_.size(); ++j) rampFrom_[j] = rampValue(j);
        // Only after the snapshot above, because rampValue reads rampTo_ and rampDone_. If a
        // second target changes in the same call, progress is 0 by then and the snapshot repeats
        // itself unchanged.
        rampTo_[i] = target;
        rampDone_ = 0;
    }
    std::uint32_t done = 0;
    while (done < frameCount) {
        std::uint32_t frames = frameCount - done;
        if (rampDone_ < paramRampFrames) {
            // After a change, a 512-frame call runs as eight steps of 16 and one of 384. A
            // 100-frame call stops the ramp at 100, and the next call resumes it with steps of 16
            // and 12.
            frames = std::min({frames, paramRampStep, paramRampFrames - rampDone_});
            // Counted before the values are set, so each step plays with the value at its end and
            // the last step reaches the target.
            rampDone_ += frames;
            for (std::size_t i = 0; i < paramValues_.size(); ++i)
                kind_->setParam(handle_, static_cast<std::int32_t>(i), rampValue(i));
        }
        kind_->process(handle_, io.inL + done, io.inR + done, io.outL + done, io.outR + done,
                       static_cast<std::int32_t>(frames), sampleRate_);
        done += frames;
    }
    // Hot input ran the kernel's recursions away: start again from a clean state, silent meanwhile.
    if (shell_.silenceIfNotFinite(io)) kind_->reset(handle_);
    shell_.blendBypass(io);
    return AUStatus::noErr;
}

}  // namespace fw
