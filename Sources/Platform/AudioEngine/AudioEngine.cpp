// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioEngine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "AudioEngine/AudioSourceNode.hpp"
#include "AudioEngine/NodeTap.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

namespace {
// How often the tap worker collects rendered audio.
constexpr auto kTapInterval = std::chrono::milliseconds(10);
}  // namespace

/// What a graph change lets go of; destroyed after the graph lock is released, never under it.
struct AudioEngine::Retired {
    std::vector<std::shared_ptr<void>> states;
    std::vector<std::shared_ptr<NodeTap>> taps;
};

AudioEngine::AudioEngine() : outputNode_(std::make_shared<AudioOutputNode>()) { attach(outputNode_); }

AudioEngine::~AudioEngine() {
    stop();
    // Detach everything so that the nodes can join the next engine.
    while (!attached_.empty()) detach(attached_.back());
}

std::shared_ptr<AudioNode> AudioEngine::shared(AudioNode* node) const {
    for (const auto& n : attached_)
        if (n.get() == node) return n;
    return nullptr;
}

void AudioEngine::requireAttached(const AudioNode& node) const {
    if (node.engine_ != this) throw std::logic_error("the node is not attached to this engine");
}

void AudioEngine::attach(const std::shared_ptr<AudioNode>& node) {
    if (!node) throw std::logic_error("attach of no node");
    if (node->engine_ == this) return;
    if (node->engine_) throw std::logic_error("the node belongs to another engine");
    // Room for every input bus a connection may use, so that connecting never reallocates under the lock.
    node->inputs_.clear();
    node->inputs_.reserve(std::min<std::uint32_t>(std::max<std::uint32_t>(node->numberOfInputs(), 64),
                                                  AudioMixerNode::maximumInputs));
    node->outputs_.assign(node->numberOfOutputs(), {});
    {
        std::lock_guard lock(graphLock_);
        node->engine_ = this;
        attached_.push_back(node);
    }
}

void AudioEngine::detach(const std::shared_ptr<AudioNode>& reference) {
    // Hold the node: the reference may be an element of attached_, which this erases.
    const std::shared_ptr<AudioNode> node = reference;
    if (!node || node->engine_ != this) return;
    if (node == outputNode_ && running_) stop();
    disconnectNodeInput(node);
    disconnectNodeOutput(node);
    Retired retired;
    {
        std::lock_guard lock(graphLock_);
        for (auto& output : node->outputs_) {
            output.renderTap = nullptr;
            if (output.tap) retired.taps.push_back(std::move(output.tap));
        }
        attached_.erase(std::remove(attached_.begin(), attached_.end(), node), attached_.end());
        node->engine_ = nullptr;
    }
    {
        std::lock_guard lock(tapMutex_);
        for (const auto& tap : retired.taps) taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end());
    }
    if (node->rendering_) {
        node->rendering_ = false;
        node->didStopRendering();
    }
    if (node == mainMixer_) mainMixer_.reset();
}

void AudioEngine::unlinkInput(AudioNode& node, std::uint32_t bus, Retired& retired) {
    if (bus >= node.inputs_.size()) return;
    AudioNode::Input& input = node.inputs_[bus];
    if (input.source && input.sourceBus < input.source->outputs_.size()) {
        AudioNode::Output& output = input.source->outputs_[input.sourceBus];
        output.destination = nullptr;
        output.destinationBus = 0;
    }
    if (input.state) retired.states.push_back(std::move(input.state));
    input = {};
}

void AudioEngine::connect(const std::shared_ptr<AudioNode>& from, const std::shared_ptr<AudioNode>& to,
                          std::uint32_t fromBus, std::uint32_t toBus, std::optional<AudioFormat> format) {
    if (!from || !to) throw std::logic_error("connect of no node");
    requireAttached(*from);
    requireAttached(*to);
    if (fromBus >= from->numberOfOutputs() || toBus >= to->numberOfInputs())
        throw std::logic_error("connect to a bus the node does not have");
    const AudioFormat connectionFormat = format.value_or(from->outputFormat(fromBus));
    if (const auto* source = dynamic_cast<const AudioSourceNode*>(from.get());
        source && source->format() != connectionFormat)
        throw std::logic_error("a source node connects with its own format");

    // Everything that may fail or allocate happens before the graph is touched.
    from->willConnectOutput(fromBus, connectionFormat);
    to->willConnectInput(toBus, connectionFormat);
    if (running_) {
        startRendering(*from);
        startRendering(*to);
    }
    std::shared_ptr<void> state = to->makeInputState(toBus, connectionFormat);
    // A node whose output format changes rebuilds what its inputs convert.
    std::vector<std::pair<std::uint32_t, std::shared_ptr<void>>> rebuilt;
    const bool outputFormatChanged = from->outputs_[fromBus].format != connectionFormat;
    if (outputFormatChanged) {
        from->outputs_[fromBus].format = connectionFormat;
        for (std::uint32_t bus = 0; bus < from->inputs_.size(); ++bus)
            if (from->inputs_[bus].source) rebuilt.emplace_back(bus, from->makeInputState(bus, from->inputs_[bus].format));
    }

    Retired retired;
    {
        std::lock_guard lock(graphLock_);
        // Replace whatever either end was connected to.
        if (AudioNode* old = from->outputs_[fromBus].destination) unlinkInput(*old, from->outputs_[fromBus].destinationBus, retired);
        if (toBus >= to->inputs_.size()) to->inputs_.resize(toBus + 1);
        unlinkInput(*to, toBus, retired);
        to->inputs_[toBus] = {from.get(), fromBus, connectionFormat, std::move(state)};
        from->outputs_[fromBus].destination = to.get();
        from->outputs_[fromBus].destinationBus = toBus;
        from->outputs_[fromBus].format = connectionFormat;
        for (auto& [bus, newState] : rebuilt) {
            if (from->inputs_[bus].state) retired.states.push_back(std::move(from->inputs_[bus].state));
            from->inputs_[bus].state = std::move(newState);
        }
    }
}

void AudioEngine::disconnectNodeInput(const std::shared_ptr<AudioNode>& node, std::uint32_t bus) {
    if (!node || node->engine_ != this) return;
    Retired retired;
    std::lock_guard lock(graphLock_);
    unlinkInput(*node, bus, retired);
}

void AudioEngine::disconnectNodeInput(const std::shared_ptr<AudioNode>& node) {
    if (!node || node->engine_ != this) return;
    Retired retired;
    std::lock_guard lock(graphLock_);
    for (std::uint32_t bus = 0; bus < node->inputs_.size(); ++bus) unlinkInput(*node, bus, retired);
}

void AudioEngine::disconnectNodeOutput(const std::shared_ptr<AudioNode>& node, std::uint32_t bus) {
    if (!node || node->engine_ != this || bus >= node->outputs_.size()) return;
    Retired retired;
    std::lock_guard lock(graphLock_);
    if (AudioNode* destination = node->outputs_[bus].destination)
        unlinkInput(*destination, node->outputs_[bus].destinationBus, retired);
}

void AudioEngine::disconnectNodeOutput(const std::shared_ptr<AudioNode>& node) {
    if (!node) return;
    for (std::uint32_t bus = 0; bus < node->outputs_.size(); ++bus) disconnectNodeOutput(node, bus);
}

const std::shared_ptr<AudioMixerNode>& AudioEngine::mainMixerNode() {
    if (!mainMixer_) {
        auto mixer = std::make_shared<AudioMixerNode>();
        attach(mixer);
        connect(mixer, outputNode_, AudioFormat::standard(48000, 2));
        mainMixer_ = std::move(mixer);
    }
    return mainMixer_;
}

std::uint32_t AudioEngine::renderSlice() const {
    std::uint32_t slice = maximumFramesToRender;
    for (const auto& node : attached_) slice = std::min(slice, std::max(node->maximumFramesPerRender(), 1u));
    return slice;
}

void AudioEngine::startRendering(AudioNode& node) {
    if (node.rendering_) return;
    node.willStartRendering(maximumFramesToRender);
    node.rendering_ = true;
}

void AudioEngine::prepare() {
    for (const auto& node : attached_) startRendering(*node);
    prepared_ = true;
}

void AudioEngine::start() {
    if (running_) return;
    try {
        prepare();
    } catch (const std::exception& error) {
        for (const auto& node : attached_)
            if (node->rendering_) {
                node->rendering_ = false;
                node->didStopRendering();
            }
        throw AudioEngineError(localizedFormat("Audio-Engine: ein Knoten ließ sich nicht vorbereiten (%s)", error.what()));
    }
    AudioOutputUnit& unit = *outputNode_->unit_;
    unit.setClientChannels(outputNode_->inputFormat(0).channelCount);
    unit.setMaximumFramesToRender(renderSlice());
    unit.setRenderSource([this](const AudioTimeStamp& time, std::uint32_t frames, AudioBufferList& client) {
        return render(time, frames, client);
    });
    if (const OSStatus status = unit.startIO(); status != 0) {
        for (const auto& node : attached_)
            if (node->rendering_) {
                node->rendering_ = false;
                node->didStopRendering();
            }
        throw AudioEngineError(localizedFormat("Audio-Engine: Ausgabe startet nicht (OSStatus %d)", status));
    }
    running_ = true;
    {
        std::lock_guard lock(tapMutex_);
        if (!taps_.empty() && !tapTimer_) {
            if (!tapQueue_) tapQueue_ = std::make_unique<DispatchQueue>("design.kelvane.ferrowave.engine.taps");
            tapTimer_ = std::make_unique<RepeatingTimer>(*tapQueue_, kTapInterval, [this] { drainTaps(); });
        }
    }
}

void AudioEngine::stop() {
    if (!running_) return;
    outputNode_->unit_->stopIO();
    running_ = false;
    tapTimer_.reset();
    for (const auto& node : attached_)
        if (node->rendering_) {
            node->rendering_ = false;
            node->didStopRendering();
        }
    prepared_ = false;
}

OSStatus AudioEngine::render(const AudioTimeStamp& time, std::uint32_t frames, AudioBufferList& client) noexcept {
    if (!graphLock_.try_lock()) {
        for (std::uint32_t b = 0; b < client.numberBuffers; ++b)
            if (client.buffers[b].data) std::memset(client.buffers[b].data, 0, frames * sizeof(float));
        return 0;
    }
    const OSStatus status = outputNode_->pullInput(0, frames, time, client);
    graphLock_.unlock();
    return status;
}

void AudioEngine::installTap(AudioNode& node, std::uint32_t bus, std::shared_ptr<NodeTap> tap) {
    if (node.outputs_[bus].tap) throw std::logic_error("the bus has a tap already");
    {
        std::lock_guard lock(tapMutex_);
        taps_.push_back(tap);
        if (!tapQueue_) tapQueue_ = std::make_unique<DispatchQueue>("design.kelvane.ferrowave.engine.taps");
        if (running_ && !tapTimer_)
            tapTimer_ = std::make_unique<RepeatingTimer>(*tapQueue_, kTapInterval, [this] { drainTaps(); });
    }
    std::lock_guard lock(graphLock_);
    node.outputs_[bus].renderTap = tap.get();
    node.outputs_[bus].tap = std::move(tap);
}

void AudioEngine::removeTap(AudioNode& node, std::uint32_t bus) {
    if (bus >= node.outputs_.size() || !node.outputs_[bus].tap) return;
    std::shared_ptr<NodeTap> tap;
    {
        std::lock_guard lock(graphLock_);
        node.outputs_[bus].renderTap = nullptr;
        tap = std::move(node.outputs_[bus].tap);
    }
    std::lock_guard lock(tapMutex_);
    taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end());
}

void AudioEngine::drainTaps() {
    std::lock_guard lock(tapMutex_);
    for (const auto& tap : taps_) tap->drain();
}

}  // namespace fw
