// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/AWState.hpp"

#include <cmath>
#include <cstring>

#include "Accelerate/VectorOps.hpp"

namespace fw {

AWState::~AWState() {
    deallocate();
}

void AWState::setKind(const AWKind& kind) {
    kind_ = kind;
    paramValues_.clear();
    for (const AWParam& param : kind.params) paramValues_.push_back(param.def);
}

void AWState::setParam(int index, float value) {
    if (!std::isfinite(value)) return;
    if (index >= 0 && static_cast<std::size_t>(index) < paramValues_.size())
        paramValues_[static_cast<std::size_t>(index)] = value;
    if (handle_ && kind_) kind_->setParam(handle_, static_cast<std::int32_t>(index), value);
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
    shell_.allocate(maxFrames, format);
}

void AWState::deallocate() noexcept {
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

    if (shell_.isBypassed()) {
        io.passThrough();
        return AUStatus::noErr;
    }
    if (!io.hasOutput()) return AUStatus::noErr;

    shell_.silenceNonFiniteInput(io);
    kind_->process(handle_, io.inL, io.inR, io.outL, io.outR, static_cast<std::int32_t>(frameCount), sampleRate_);
    if (!VectorOps::allFinite(io.outL, frameCount) || !VectorOps::allFinite(io.outR, frameCount)) {
        // Hot input ran the kernel's recursions away: start again from a clean state, silent meanwhile.
        kind_->reset(handle_);
        std::memset(io.outL, 0, frameCount * sizeof(float));
        std::memset(io.outR, 0, frameCount * sizeof(float));
    }
    return AUStatus::noErr;
}

}  // namespace fw
