// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioUnitNode.hpp"

#include <cstring>

namespace fw {

AudioUnitNode::AudioUnitNode(std::shared_ptr<AudioUnit> unit) : unit_(std::move(unit)) {
    pullBlock_ = [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* time, AUAudioFrameCount frames,
                        std::int64_t bus, AudioBufferList* input) -> OSStatus {
        if (!input) return 0;
        return pullInput(static_cast<std::uint32_t>(bus), frames, time ? *time : AudioTimeStamp{}, *input);
    };
}

AudioUnitNode::~AudioUnitNode() {
    if (unit_ && unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
}

std::uint32_t AudioUnitNode::numberOfInputs() const {
    return static_cast<std::uint32_t>(unit_->inputBusses().count());
}

std::uint32_t AudioUnitNode::numberOfOutputs() const {
    return static_cast<std::uint32_t>(unit_->outputBusses().count());
}

void AudioUnitNode::willConnectInput(std::uint32_t bus, const AudioFormat& format) {
    if (bus < unit_->inputBusses().count()) unit_->inputBusses()[bus].setFormat(format);
}

void AudioUnitNode::willConnectOutput(std::uint32_t bus, const AudioFormat& format) {
    if (bus < unit_->outputBusses().count()) unit_->outputBusses()[bus].setFormat(format);
}

void AudioUnitNode::willStartRendering(std::uint32_t maximumFrames) {
    AudioNode::willStartRendering(maximumFrames);
    if (!unit_->renderResourcesAllocated()) unit_->allocateRenderResources();
}

void AudioUnitNode::didStopRendering() {
    if (unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
}

std::uint32_t AudioUnitNode::maximumFramesPerRender() const { return unit_->maximumFramesToRender(); }

OSStatus AudioUnitNode::render(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                               AudioBufferList& output) noexcept {
    if (unit_->shouldBypassEffect() && numberOfInputs() > 0) return pullInput(0, frames, time, output);
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = unit_->render(&flags, &time, frames, bus, &output, &pullBlock_);
    if (status != 0)
        for (std::uint32_t b = 0; b < output.numberBuffers; ++b)
            if (output.buffers[b].data) std::memset(output.buffers[b].data, 0, frames * sizeof(float));
    return status;
}

}  // namespace fw
