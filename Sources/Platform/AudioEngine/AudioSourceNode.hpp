// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <functional>

#include "AudioEngine/AudioNode.hpp"

namespace fw {

/// A node whose audio comes from a render block: the block fills `frameCount` frames of every buffer
/// of `outputData` (one per channel of the node's format) and may set `*isSilence` when it wrote
/// silence. The engine converts the node's format to that of its connection where they differ.
class AudioSourceNode : public AudioNode {
public:
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    using RenderBlock = std::function<OSStatus(bool* isSilence, const AudioTimeStamp* timestamp,
                                               std::uint32_t frameCount, AudioBufferList* outputData)>;
    /// Whether the next `frameCount` frames the render block gives are silence for certain (false when
    /// it cannot say); asked before the render, which still follows.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    using SilenceProbe = std::function<bool(std::uint32_t frameCount)>;

    /// Without a probe the node never counts as silent ahead, and the engine renders it on.
    AudioSourceNode(const AudioFormat& format, RenderBlock block, SilenceProbe probe = {});

    const AudioFormat& format() const noexcept { return format_; }
    const RenderBlock& renderBlock() const noexcept { return block_; }

    std::uint32_t numberOfInputs() const override { return 0; }
    AudioFormat outputFormat(std::uint32_t bus) const override;

protected:
    OSStatus render(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                    AudioBufferList& output) noexcept override;
    bool isSilentAhead(std::uint32_t frames) const noexcept override { return probe_ && probe_(frames); }

private:
    AudioFormat format_;
    RenderBlock block_;
    SilenceProbe probe_;
};

}  // namespace fw
