// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioSourceNode.hpp"

#include <cstring>

namespace fw {

AudioSourceNode::AudioSourceNode(const AudioFormat& format, RenderBlock block, SilenceProbe probe)
    : format_(format), block_(std::move(block)), probe_(std::move(probe)) {}

// The bus and its connection's format are ignored: the node reports the format its block was made
// for, even once connected.
AudioFormat AudioSourceNode::outputFormat(std::uint32_t) const { return format_; }

// A failing block may have left partial samples, so they are overwritten with silence while its
// status is still returned. An empty block also gives silence, with status 0.
OSStatus AudioSourceNode::render(std::uint32_t, std::uint32_t frames, const AudioTimeStamp& time,
                                 AudioBufferList& output) noexcept {
    bool isSilence = false;
    const OSStatus status = block_ ? block_(&isSilence, &time, frames, &output) : OSStatus{0};
    if (status != 0 || !block_) {
        for (std::uint32_t b = 0; b < output.numberBuffers; ++b)
            if (output.buffers[b].data) std::memset(output.buffers[b].data, 0, frames * sizeof(float));
    }
    return status;
}

}  // namespace fw
