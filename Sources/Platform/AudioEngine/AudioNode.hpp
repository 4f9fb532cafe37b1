// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CoreAudio/AudioFormat.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"
#include "CoreAudio/PCMBuffer.hpp"

namespace fw {

class AudioEngine;
class NodeTap;

/// A node of an audio engine's graph. Nodes are shared: the engine keeps the nodes attached to it, and
/// owners may keep a node (an effect unit, the matrix mixer) to attach it to the next engine once the
/// previous one has let it go. A node belongs to at most one engine at a time.
///
/// Rendering is pulled: the engine's output asks its input for frames, each node asks its own inputs,
/// and so on up to the source nodes. Buffers are non-interleaved 32-bit float, one per channel.
class AudioNode {
public:
    /// Called with buffers of `bufferSize` frames of the tapped bus's format.
    /// Thread: a worker thread of the engine (not the render thread).
    using TapBlock = std::function<void(PCMBuffer& buffer, const AudioTimeStamp& when)>;

    virtual ~AudioNode();
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    virtual std::uint32_t numberOfInputs() const = 0;
    virtual std::uint32_t numberOfOutputs() const { return 1; }

    /// The format output bus `bus` renders: the format of its connection once connected; before that
    /// the node's own choice. Thread: main queue.
    virtual AudioFormat outputFormat(std::uint32_t bus) const;
    /// The format of the connection into input bus `bus`; the standard stereo format when unconnected.
    AudioFormat inputFormat(std::uint32_t bus) const;

    /// The engine the node is attached to, if any. Thread: main queue.
    AudioEngine* engine() const noexcept { return engine_; }

    /// Delivers what output bus `bus` renders, in buffers of `bufferSize` frames of `format` (none: the
    /// bus's own format), to `block` on a worker thread of the engine. One tap per bus; the node must be
    /// attached. Thread: main queue.
    void installTap(std::uint32_t bus, std::uint32_t bufferSize, std::optional<AudioFormat> format, TapBlock block);
    void removeTap(std::uint32_t bus);

protected:
    AudioNode() = default;

    /// Renders `frames` frames of output bus `bus` into `output`, whose buffers (one per channel of the
    /// bus's format) the caller provides. Silence is written, not skipped.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    virtual OSStatus render(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                            AudioBufferList& output) noexcept = 0;

    /// Fills `into` with `frames` frames from whatever is connected to input bus `bus`, in that
    /// connection's format; silence when nothing is.
    /// Thread: render thread (real time).
    OSStatus pullInput(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                       AudioBufferList& into) noexcept;

    /// Sizes everything rendering needs for up to `maximumFrames` frames per call. Thread: main queue,
    /// while the graph is not rendering.
    virtual void prepare(std::uint32_t maximumFrames);
    /// The engine starts or stops rendering the node (units allocate and free their render resources).
    /// Thread: main queue.
    virtual void willStartRendering() {}
    virtual void didStopRendering() {}
    /// A connection into or out of the node changed. Thread: main queue, with the graph locked.
    virtual void connectionsChanged() {}

private:
    friend class AudioEngine;

    struct Input {
        AudioNode* source = nullptr;
        std::uint32_t sourceBus = 0;
        AudioFormat format;
    };
    struct Output {
        std::optional<AudioFormat> format;  // of the connection, once connected
        std::shared_ptr<NodeTap> tap;
    };

    /// Renders bus `bus` and feeds its tap, if any. Thread: render thread (real time).
    OSStatus renderBus(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                       AudioBufferList& output) noexcept;

    AudioEngine* engine_ = nullptr;
    std::vector<Input> inputs_;
    std::vector<Output> outputs_;
};

}  // namespace fw
