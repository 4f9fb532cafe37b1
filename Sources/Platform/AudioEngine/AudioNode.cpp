// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioNode.hpp"

#include <cstring>
#include <stdexcept>

#include "AudioEngine/AudioEngine.hpp"
#include "AudioEngine/NodeTap.hpp"

namespace fw {
AudioNode::~AudioNode() = default;

// An unknown bus gets the same fallback as an unconnected one; nothing is thrown.
AudioFormat AudioNode::outputFormat(std::uint32_t bus) const {
    if (bus < outputs_.size() && outputs_[bus].format) return *outputs_[bus].format;
    return AudioFormat::standard(48000, 2);
}

AudioFormat AudioNode::inputFormat(std::uint32_t bus) const {
    if (bus < inputs_.size() && inputs_[bus].source) return inputs_[bus].format;
    return AudioFormat::standard(48000, 2);
}

// Without a format, the tap takes the one the bus reports at this call, which before a connection
// is the node's own choice. The checks run first, so a refused call creates no tap.
void AudioNode::installTap(std::uint32_t bus, std::uint32_t bufferSize, std::optional<AudioFormat> format,
                           TapBlock block) {
    if (!engine_) throw std::logic_error("installTap on a node that is not attached");
    if (bus >= numberOfOutputs()) throw std::logic_error("installTap on a bus the node does not have");
    engine_->installTap(*this, bus, std::make_shared<NodeTap>(format.value_or(outputFormat(bus)), bufferSize,
                                                               std::move(block)));
}

// Shares the engine's installTap() with the worker tap; the NodeTap constructor chosen here,
// without format or buffer size, makes the difference.
void AudioNode::installRenderTap(std::uint32_t bus, RenderTapBlock block) {
    if (!engine_) throw std::logic_error("installRenderTap on a node that is not attached");
    if (bus >= numberOfOutputs()) throw std::logic_error("installRenderTap on a bus the node does not have");
    engine_->installTap(*this, bus, std::make_shared<NodeTap>(std::move(block)));
}

void AudioNode::removeTap(std::uint32_t bus) {
    if (engine_) engine_->removeTap(*this, bus);
}

// A node that keeps this version gets null from inputState() for its buses.
std::shared_ptr<void> AudioNode::makeInputState(std::uint32_t, const AudioFormat&) { return nullptr; }

// Reads the plan's step, not inputs_, which the main queue may be editing. The step is set by
// renderBus() or renderDiscarded() just before render(), so call this from within a render.
void* AudioNode::inputState(std::uint32_t bus) const noexcept {
    return renderStep_ && bus < renderStep_->inputs.size() ? renderStep_->inputs[bus].state : nullptr;
}

std::uint32_t AudioNode::renderInputCount() const noexcept {
    return renderStep_ ? static_cast<std::uint32_t>(renderStep_->inputs.size()) : 0;
}

std::uint32_t AudioNode::renderInputBusCount() const noexcept {
    return renderStep_ ? renderStep_->inputBusCount : 0;
}

// Overrides must call this version: without it pullScratchFrames_ stays 0, and buffers without
// memory get none in pullInput(). For 4096 frames it holds 16 × 4096 floats.
void AudioNode::willStartRendering(std::uint32_t maximumFrames) {
    pullScratch_.assign(static_cast<std::size_t>(scratchChannels) * maximumFrames, 0.0f);
    pullScratchFrames_ = maximumFrames;
}

OSStatus AudioNode::pullInput(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                              AudioBufferList& into) noexcept {
    for (std::uint32_t b = 0; b < into.numberBuffers; ++b) {
        AudioBuffer& buffer = into.buffers[b];
        // Beyond 16 channels or the prepared frame count the pointer stays null, and whoever fills
        // the list has to skip it.
        if (!buffer.data && b < scratchChannels && frames <= pullScratchFrames_)
            buffer.data = pullScratch_.data() + static_cast<std::size_t>(b) * pullScratchFrames_;
        buffer.dataByteSize = frames * 4u;
    }
    // The bus may lie within the plan's range and still have no source, as buses below the highest
    // connected one can be empty; it then falls through to silence.
    if (renderStep_ && bus < renderStep_->inputs.size())
        if (const RenderStep::Input& input = renderStep_->inputs[bus]; input.source)
            return input.source->node->renderBus(*input.source, input.sourceBus, frames, time, into);
    for (std::uint32_t b = 0; b < into.numberBuffers; ++b)
        if (into.buffers[b].data) std::memset(into.buffers[b].data, 0, frames * sizeof(float));
    return 0;
}

OSStatus AudioNode::renderBus(const RenderStep& step, std::uint32_t bus, std::uint32_t frames,
                              const AudioTimeStamp& time, AudioBufferList& output) noexcept {
    // Must come before render(), whose pulls and state lookups go through this step. The pointer
    // is kept afterwards, so the step has to outlive the render that uses it.
    renderStep_ = &step;
    const OSStatus status = render(bus, frames, time, output);
    // The tap sees the output after the node has finished, whatever status it returned.
    if (bus < step.taps.size())
        if (NodeTap* tap = step.taps[bus]) tap->write(output, frames, time.sampleTime);
    return status;
}

// Calls render() directly instead of renderBus(), which is why a tap gets nothing. The pull
// scratch is free to serve as output because the node pulls from nothing. A request beyond the
// scratch returns at once, and the node does not advance.
void AudioNode::renderDiscarded(const RenderStep& step, std::uint32_t channels, std::uint32_t frames,
                                const AudioTimeStamp& time) noexcept {
    if (channels > scratchChannels || frames > pullScratchFrames_) return;
    AudioBuffer buffers[scratchChannels];
    for (std::uint32_t c = 0; c < channels; ++c)
        buffers[c] = {1, frames * 4u, pullScratch_.data() + static_cast<std::size_t>(c) * pullScratchFrames_};
    AudioBufferList list{channels, buffers};
    renderStep_ = &step;
    render(0, frames, time, list);
}

}  // namespace fw
