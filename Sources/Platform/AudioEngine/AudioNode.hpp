// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "CoreAudio/AudioFormat.hpp"
#include "CoreAudio/CoreAudioTypes.hpp"
#include "AudioEngine/RenderPlan.hpp"
#include "CoreAudio/PCMBuffer.hpp"

namespace fw {

class AudioEngine;
class NodeTap;

/// A node of an audio engine's graph. Nodes are shared: the engine keeps the nodes attached to it, and
/// owners may keep a node (an effect unit, the matrix mixer) to attach it to the next engine once the
/// previous one has let it go. A node belongs to at most one engine at a time.
///
/// Rendering is pulled: the engine's output asks its input for frames, each node asks its own inputs,
/// and so on up to the source nodes, along the connections of the engine's current render plan (never
/// the graph the main queue is editing). Buffers are non-interleaved 32-bit float, one per channel.
class AudioNode {
public:
    /// Called with buffers of `bufferSize` frames of the tapped bus's format.
    /// Thread: a worker thread of the engine (not the render thread).
    using TapBlock = std::function<void(PCMBuffer& buffer, const AudioTimeStamp& when)>;
    /// Called with each slice the tapped bus renders, as rendered; with a list without buffers for a
    /// slice of silence that the engine did not render (see AudioEngine).
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    using RenderTapBlock = std::function<void(const AudioBufferList& data, std::uint32_t frames)>;

    virtual ~AudioNode();
    AudioNode(const AudioNode&) = delete;
    AudioNode& operator=(const AudioNode&) = delete;

    virtual std::uint32_t numberOfInputs() const = 0;
    virtual std::uint32_t numberOfOutputs() const { return 1; }

    /// The format output bus `bus` renders: the format of its connection once connected; before that
    /// the node's own choice (standard 48 kHz stereo unless a node says otherwise). Thread: main queue.
    virtual AudioFormat outputFormat(std::uint32_t bus) const;
    /// The format of the connection into input bus `bus`; standard 48 kHz stereo when unconnected.
    AudioFormat inputFormat(std::uint32_t bus) const;

    /// Whether something is connected to input bus `bus`. Thread: main queue.
    bool isInputConnected(std::uint32_t bus) const noexcept {
        return bus < inputs_.size() && inputs_[bus].source != nullptr;
    }

    /// The engine the node is attached to, if any. Thread: main queue.
    AudioEngine* engine() const noexcept { return engine_; }

    /// Delivers what output bus `bus` renders, in buffers of `bufferSize` frames of `format` (none: the
    /// bus's own format; another channel count is not converted), to `block` on a worker thread of the
    /// engine. One tap per bus; the node must be attached. Throws std::logic_error otherwise.
    /// Thread: main queue.
    void installTap(std::uint32_t bus, std::uint32_t bufferSize, std::optional<AudioFormat> format, TapBlock block);
    /// Hands what output bus `bus` renders to `block` on the render thread itself: nothing is copied for
    /// a worker. One tap per bus, as for installTap(). Thread: main queue.
    void installRenderTap(std::uint32_t bus, RenderTapBlock block);
    /// After it returns, the tap's block is not called again. Thread: main queue.
    void removeTap(std::uint32_t bus);

    /// Seconds the node's output may go on sounding, or its state go on moving, once what it pulls has
    /// fallen silent; infinity when it cannot say. The base: none.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    virtual double tailTime() const noexcept { return 0; }
    /// For a node that pulls from nothing: whether the next `frames` frames it renders are silence for
    /// certain. The base: it cannot say.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    virtual bool isSilentAhead(std::uint32_t frames) const noexcept {
        (void)frames;
        return false;
    }

protected:
    AudioNode() = default;

    /// Renders `frames` frames of output bus `bus` into `output`, whose buffers (one per channel of the
    /// bus's format) the caller provides. Silence is written, not skipped.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    virtual OSStatus render(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                            AudioBufferList& output) noexcept = 0;

    /// Fills `into` with `frames` frames from whatever is connected to input bus `bus`, in that
    /// connection's format; silence when nothing is. Buffers of `into` without memory are pointed at
    /// the node's own scratch for that bus.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    OSStatus pullInput(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                       AudioBufferList& into) noexcept;

    /// The state input bus `bus` needs to render a connection of `format` (converters, scratch); made
    /// before the connection is installed, so rendering never waits for it. Thread: main queue.
    virtual std::shared_ptr<void> makeInputState(std::uint32_t bus, const AudioFormat& format);
    /// What the node keeps for input bus `bus` in the plan being rendered (null when unconnected or
    /// stateless). Thread: render thread.
    void* inputState(std::uint32_t bus) const noexcept;
    /// Input buses of the plan being rendered, up to the highest connected one. Thread: render thread.
    std::uint32_t renderInputCount() const noexcept;
    /// The node's input bus count when the plan being rendered was made. Thread: render thread.
    std::uint32_t renderInputBusCount() const noexcept;

    /// A connection of `format` is about to be made into input bus `bus` (out of output bus `bus`);
    /// a node that cannot take the format throws and the connection is not made. Thread: main queue.
    virtual void willConnectInput(std::uint32_t, const AudioFormat&) {}
    virtual void willConnectOutput(std::uint32_t, const AudioFormat&) {}

    /// The engine starts or stops rendering the node (units allocate and free their render resources;
    /// a failure to start throws). Thread: main queue, while the node is not rendered.
    virtual void willStartRendering(std::uint32_t maximumFrames);
    virtual void didStopRendering() {}

    /// The frames the node can render per call; the engine never asks for more.
    virtual std::uint32_t maximumFramesPerRender() const { return 4096; }

private:
    friend class AudioEngine;

    struct Input {
        AudioNode* source = nullptr;
        std::uint32_t sourceBus = 0;
        AudioFormat format;
        std::shared_ptr<void> state;
    };
    struct Output {
        AudioNode* destination = nullptr;
        std::uint32_t destinationBus = 0;
        std::optional<AudioFormat> format;
        std::shared_ptr<NodeTap> tap;
    };

    /// Renders bus `bus` as `step` of the plan says and feeds its tap, if any.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    OSStatus renderBus(const RenderStep& step, std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                       AudioBufferList& output) noexcept;
    /// Renders `channels` channels of bus 0 into the node's scratch and lets them go, tap or not: what a
    /// node that pulls from nothing does while the engine rests, so that it moves on as rendered.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void renderDiscarded(const RenderStep& step, std::uint32_t channels, std::uint32_t frames,
                         const AudioTimeStamp& time) noexcept;

    /// Channels a pull into buffers without memory can serve.
    static constexpr std::uint32_t scratchChannels = 16;

    // The graph as the main queue edits it; the render thread sees it only through render plans.
    AudioEngine* engine_ = nullptr;
    bool rendering_ = false;
    std::vector<Input> inputs_;
    std::vector<Output> outputs_;
    /// The node's step in the plan being rendered: the render thread's own.
    const RenderStep* renderStep_ = nullptr;
    std::vector<float> pullScratch_;       // for pulls into buffers without memory
    std::uint32_t pullScratchFrames_ = 0;
};

}  // namespace fw
