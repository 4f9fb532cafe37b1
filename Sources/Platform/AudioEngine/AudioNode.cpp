// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioNode.hpp"

#include <cstring>

namespace fw {

AudioNode::~AudioNode() = default;

AudioFormat AudioNode::outputFormat(std::uint32_t bus) const {
    if (bus < outputs_.size() && outputs_[bus].format) return *outputs_[bus].format;
    return AudioFormat::standard(48000, 2);
}

AudioFormat AudioNode::inputFormat(std::uint32_t bus) const {
    if (bus < inputs_.size() && inputs_[bus].source) return inputs_[bus].format;
    return AudioFormat::standard(48000, 2);
}

void AudioNode::installTap(std::uint32_t, std::uint32_t, std::optional<AudioFormat>, TapBlock) {}

void AudioNode::removeTap(std::uint32_t) {}

OSStatus AudioNode::pullInput(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                              AudioBufferList& into) noexcept {
    if (bus < inputs_.size() && inputs_[bus].source)
        return inputs_[bus].source->renderBus(inputs_[bus].sourceBus, frames, time, into);
    for (std::uint32_t b = 0; b < into.numberBuffers; ++b)
        if (into.buffers[b].data) std::memset(into.buffers[b].data, 0, frames * sizeof(float));
    return 0;
}

void AudioNode::prepare(std::uint32_t) {}

OSStatus AudioNode::renderBus(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                              AudioBufferList& output) noexcept {
    return render(bus, frames, time, output);
}

}  // namespace fw
