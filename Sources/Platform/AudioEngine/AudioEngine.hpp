// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "AudioEngine/AudioMixerNode.hpp"
#include "AudioEngine/AudioOutputNode.hpp"
#include "AudioEngine/RenderPlan.hpp"
#include "Foundation/PlanExchange.hpp"
#include "Foundation/RepeatingTimer.hpp"

namespace fw {

class DispatchQueue;
class NodeTap;
class RepeatingTimer;

/// Why an engine did not start; `description()` is readable by users.
class AudioEngineError : public std::exception {
public:
    explicit AudioEngineError(std::string description) : description_(std::move(description)) {}
    const std::string& description() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::string description_;
};

/// A graph of audio nodes that plays through its output node. Nodes are attached, connected bus to
/// bus with a format, and disconnected and detached again — also while the engine runs. The output
/// unit's I/O cycle pulls the graph on the device's I/O thread (the render thread) in slices of at
/// most maximumFramesToRender frames; taps deliver on a worker queue of the engine.
///
/// Every change of the graph is compiled on the main queue into a render plan, which the render thread
/// takes whole at the top of its next slice (swap, don't lock): a render never waits for a change and
/// never goes silent because one is being made. What a change lets go of is freed on the main queue,
/// once no render can still be using it.
///
/// A silent graph rests: once every node that pulls from nothing says its next slice is silence, what
/// the engine played has stayed below −100 dBFS for a second and for every node's tail, the engine
/// renders only those nodes (so that they move on), hands its render taps silence and tells the output
/// unit the slice is silence, until a node has sound ahead, whose slice it renders whole. A node that
/// cannot say, a tail without end or a tap drained by a worker keep it rendering.
///
/// Thread: main queue for every operation.
class AudioEngine {
public:
    static constexpr std::uint32_t maximumFramesToRender = 4096;

    AudioEngine();
    /// Stops and detaches every node, so that they can join another engine.
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    /// Throws std::logic_error when the node belongs to another engine.
    void attach(const std::shared_ptr<AudioNode>& node);
    /// Disconnects the node and lets it go.
    void detach(const std::shared_ptr<AudioNode>& node);
    const std::vector<std::shared_ptr<AudioNode>>& attachedNodes() const noexcept { return attached_; }

    /// Connects output bus `fromBus` of `from` to input bus `toBus` of `to` with `format` (none: the
    /// output bus's format), replacing what either end was connected to. Both nodes must be attached.
    /// Throws std::logic_error for unattached nodes or buses they lack, AUError (invalidConnection) for
    /// a connection that would close a loop (its pull would never end), and whatever a unit refuses.
    void connect(const std::shared_ptr<AudioNode>& from, const std::shared_ptr<AudioNode>& to,
                 std::uint32_t fromBus, std::uint32_t toBus, std::optional<AudioFormat> format);
    void connect(const std::shared_ptr<AudioNode>& from, const std::shared_ptr<AudioNode>& to,
                 std::optional<AudioFormat> format) {
        connect(from, to, 0, 0, format);
    }
    void disconnectNodeInput(const std::shared_ptr<AudioNode>& node, std::uint32_t bus);
    void disconnectNodeInput(const std::shared_ptr<AudioNode>& node);
    void disconnectNodeOutput(const std::shared_ptr<AudioNode>& node, std::uint32_t bus);
    void disconnectNodeOutput(const std::shared_ptr<AudioNode>& node);

    const std::shared_ptr<AudioOutputNode>& outputNode() const noexcept { return outputNode_; }
    /// A mixer connected to the output node (48 kHz stereo), made on first use.
    const std::shared_ptr<AudioMixerNode>& mainMixerNode();

    /// The most frames one slice of a render has, and so what every node's render resources are sized
    /// for: at most maximumFramesToRender, which it is unless set. A device cycle longer than that is
    /// rendered in several slices. Takes effect at the next start. Thread: main queue.
    void setMaximumFramesToRender(std::uint32_t frames);

    /// Sizes the graph's render resources; start() does it too. Throws AudioEngineError when a node
    /// cannot prepare (its units' resources are then freed again).
    void prepare();
    /// Starts rendering into the output unit's device. Throws AudioEngineError.
    void start();
    void stop();
    bool isRunning() const noexcept { return running_; }

private:
    friend class AudioNode;

    std::shared_ptr<AudioNode> shared(AudioNode* node) const;
    void requireAttached(const AudioNode& node) const;
    /// Whether `to` is `from` or pulls from it, directly or through other nodes.
    bool feeds(const AudioNode& from, const AudioNode& to) const;
    /// Unlinks input `bus` of `node` in the graph; the next plan no longer has the connection.
    void unlinkInput(AudioNode& node, std::uint32_t bus);
    void startRendering(AudioNode& node);
    void stopRendering();
    std::uint32_t renderSlice() const;
    /// Compiles the graph into a plan and hands it to the render thread; returns once no render can
    /// still be using the previous plan.
    void publishPlan();
    std::unique_ptr<const RenderPlan> compilePlan(std::uint64_t generation) const;
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    OSStatus render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, std::uint32_t frames,
                    AudioBufferList& client) noexcept;
    /// What a resting slice does: its leaves render and let go, its render taps hear silence.
    /// Thread: render thread (real time). Must not: allocate, log, throw, wait.
    void rest(const RenderPlan& plan, std::uint32_t frames, const AudioTimeStamp& time) noexcept;

    void installTap(AudioNode& node, std::uint32_t bus, std::shared_ptr<NodeTap> tap);
    void removeTap(AudioNode& node, std::uint32_t bus);
    void drainTaps();

    std::vector<std::shared_ptr<AudioNode>> attached_;
    std::shared_ptr<AudioOutputNode> outputNode_;
    std::shared_ptr<AudioMixerNode> mainMixer_;
    bool running_ = false;
    std::uint32_t maximumFrames_ = maximumFramesToRender;
    PlanExchange<RenderPlan> plans_;
    std::uint64_t plansMade_ = 0;

    // The render thread's: the plan it last rendered, how long the graph has been silent and quiet in
    // it (in frames; none while it cannot rest), and whether it rests.
    struct Quiet {
        std::uint64_t generation = 0;
        std::uint64_t frames = 0;
        bool resting = false;
    };
    Quiet quiet_;

    // Taps: the worker drains them under tapMutex_, so a removed tap's block is never called later.
    std::mutex tapMutex_;
    std::vector<std::shared_ptr<NodeTap>> taps_;
    std::unique_ptr<DispatchQueue> tapQueue_;
    std::unique_ptr<RepeatingTimer> tapTimer_;
};

}  // namespace fw
