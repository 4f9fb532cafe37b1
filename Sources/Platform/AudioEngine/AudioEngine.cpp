// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioEngine.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "AudioEngine/AudioSourceNode.hpp"
#include "AudioEngine/NodeTap.hpp"
#include "AudioUnits/AUError.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

namespace {
// How often the tap worker collects rendered audio.
constexpr auto kTapInterval = std::chrono::milliseconds(10);
// What the engine plays counts as quiet below this (−100 dBFS), and a silent graph rests once it has
// been quiet this long at least: meters and level reports have shown its silence by then.
constexpr float kQuiet = 1e-5f;
constexpr double kQuietBeforeRest = 1.0;

/// Whether every sample of `frames` in every buffer is quiet. Bits compared as integers (a float's
/// magnitude orders as its bits do), which vectorises; not a number counts as loud.
bool isQuiet(const AudioBufferList& list, std::uint32_t frames) noexcept {
    constexpr std::uint32_t quiet = std::bit_cast<std::uint32_t>(kQuiet);
    std::uint32_t loudest = 0;
    for (std::uint32_t b = 0; b < list.numberBuffers; ++b)
        if (const auto* samples = static_cast<const float*>(list.buffers[b].data))
            for (std::uint32_t i = 0; i < frames; ++i)
                loudest = std::max(loudest, std::bit_cast<std::uint32_t>(samples[i]) & 0x7fffffffu);
    return loudest <= quiet;
}

/// The frames a graph must have been quiet for before it rests: kQuietBeforeRest beyond its nodes'
/// tails one after another (a bound for chains side by side too); the most there are for a tail
/// without end, which it never reaches. Thread: render thread (real time).
std::uint64_t framesBeforeRest(const RenderPlan& plan) noexcept {
    double seconds = kQuietBeforeRest;
    for (const RenderStep& step : plan.steps) seconds += step.node->tailTime();
    if (!(seconds < 1e6)) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(std::ceil(seconds * plan.sampleRate));
}
}  // namespace

AudioEngine::AudioEngine() : outputNode_(std::make_shared<AudioOutputNode>()) {
    attach(outputNode_);
    publishPlan();
}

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

bool AudioEngine::feeds(const AudioNode& from, const AudioNode& to) const {
    // Downstream along the connections: each output bus has one destination, and the graph has no loop.
    std::vector<const AudioNode*> pending{&from};
    std::unordered_set<const AudioNode*> seen;
    while (!pending.empty()) {
        const AudioNode* node = pending.back();
        pending.pop_back();
        if (node == &to) return true;
        if (!seen.insert(node).second) continue;
        for (const auto& output : node->outputs_)
            if (output.destination) pending.push_back(output.destination);
    }
    return false;
}

void AudioEngine::attach(const std::shared_ptr<AudioNode>& node) {
    if (!node) throw std::logic_error("attach of no node");
    if (node->engine_ == this) return;
    if (node->engine_) throw std::logic_error("the node belongs to another engine");
    node->inputs_.clear();
    node->outputs_.assign(node->numberOfOutputs(), {});
    node->engine_ = this;
    attached_.push_back(node);
}

void AudioEngine::detach(const std::shared_ptr<AudioNode>& reference) {
    // Hold the node: the reference may be an element of attached_, which this erases.
    const std::shared_ptr<AudioNode> node = reference;
    if (!node || node->engine_ != this) return;
    if (node == outputNode_ && running_) stop();
    // Once disconnected, no plan reaches the node, its connection states or its taps any more.
    disconnectNodeInput(node);
    disconnectNodeOutput(node);
    std::vector<std::shared_ptr<NodeTap>> taps;
    for (auto& output : node->outputs_)
        if (output.tap) taps.push_back(std::move(output.tap));
    attached_.erase(std::remove(attached_.begin(), attached_.end(), node), attached_.end());
    node->engine_ = nullptr;
    {
        std::lock_guard lock(tapMutex_);
        for (const auto& tap : taps) taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end());
    }
    if (node->rendering_) {
        node->rendering_ = false;
        node->didStopRendering();
    }
    if (node == mainMixer_) mainMixer_.reset();
}

void AudioEngine::unlinkInput(AudioNode& node, std::uint32_t bus) {
    if (bus >= node.inputs_.size()) return;
    AudioNode::Input& input = node.inputs_[bus];
    if (input.source && input.sourceBus < input.source->outputs_.size()) {
        AudioNode::Output& output = input.source->outputs_[input.sourceBus];
        output.destination = nullptr;
        output.destinationBus = 0;
    }
    input = {};
    while (!node.inputs_.empty() && !node.inputs_.back().source) node.inputs_.pop_back();
}

void AudioEngine::connect(const std::shared_ptr<AudioNode>& from, const std::shared_ptr<AudioNode>& to,
                          std::uint32_t fromBus, std::uint32_t toBus, std::optional<AudioFormat> format) {
    if (!from || !to) throw std::logic_error("connect of no node");
    requireAttached(*from);
    requireAttached(*to);
    if (fromBus >= from->numberOfOutputs() || toBus >= to->numberOfInputs())
        throw std::logic_error("connect to a bus the node does not have");
    // A node that pulls, however indirectly, from itself would recurse without end on the render thread.
    if (feeds(*to, *from)) throw AUError::status(AUStatus::invalidConnection);
    const AudioFormat connectionFormat = format.value_or(from->outputFormat(fromBus));
    if (const auto* source = dynamic_cast<const AudioSourceNode*>(from.get());
        source && source->format() != connectionFormat)
        throw std::logic_error("a source node connects with its own format");

    // Everything that may fail happens before the graph is touched.
    from->willConnectOutput(fromBus, connectionFormat);
    to->willConnectInput(toBus, connectionFormat);
    if (running_) {
        startRendering(*from);
        startRendering(*to);
    }
    std::shared_ptr<void> state = to->makeInputState(toBus, connectionFormat);
    // A node whose output format changes rebuilds what its inputs convert.
    std::vector<std::pair<std::uint32_t, std::shared_ptr<void>>> rebuilt;
    if (from->outputs_[fromBus].format != connectionFormat) {
        from->outputs_[fromBus].format = connectionFormat;
        for (std::uint32_t bus = 0; bus < from->inputs_.size(); ++bus)
            if (from->inputs_[bus].source) rebuilt.emplace_back(bus, from->makeInputState(bus, from->inputs_[bus].format));
    }

    // Replace whatever either end was connected to. What this drops lives on in the current plan until
    // the next one has taken over.
    if (AudioNode* old = from->outputs_[fromBus].destination) unlinkInput(*old, from->outputs_[fromBus].destinationBus);
    unlinkInput(*to, toBus);
    if (toBus >= to->inputs_.size()) to->inputs_.resize(toBus + 1);
    to->inputs_[toBus] = {from.get(), fromBus, connectionFormat, std::move(state)};
    from->outputs_[fromBus].destination = to.get();
    from->outputs_[fromBus].destinationBus = toBus;
    for (auto& [bus, newState] : rebuilt) from->inputs_[bus].state = std::move(newState);
    publishPlan();
}

void AudioEngine::disconnectNodeInput(const std::shared_ptr<AudioNode>& node, std::uint32_t bus) {
    if (!node || node->engine_ != this || bus >= node->inputs_.size()) return;
    unlinkInput(*node, bus);
    publishPlan();
}

void AudioEngine::disconnectNodeInput(const std::shared_ptr<AudioNode>& node) {
    if (!node || node->engine_ != this || node->inputs_.empty()) return;
    while (!node->inputs_.empty()) unlinkInput(*node, static_cast<std::uint32_t>(node->inputs_.size() - 1));
    publishPlan();
}

void AudioEngine::disconnectNodeOutput(const std::shared_ptr<AudioNode>& node, std::uint32_t bus) {
    if (!node || node->engine_ != this || bus >= node->outputs_.size()) return;
    AudioNode* destination = node->outputs_[bus].destination;
    if (!destination) return;
    unlinkInput(*destination, node->outputs_[bus].destinationBus);
    publishPlan();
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

void AudioEngine::setMaximumFramesToRender(std::uint32_t frames) {
    maximumFrames_ = std::clamp<std::uint32_t>(frames, 1, maximumFramesToRender);
}

std::uint32_t AudioEngine::renderSlice() const {
    std::uint32_t slice = maximumFrames_;
    for (const auto& node : attached_) slice = std::min(slice, std::max(node->maximumFramesPerRender(), 1u));
    return slice;
}

std::unique_ptr<const RenderPlan> AudioEngine::compilePlan(std::uint64_t generation) const {
    // Every node the output pulls from, each after the nodes it pulls from.
    std::vector<AudioNode*> order;
    std::unordered_map<const AudioNode*, std::size_t> index;
    std::vector<std::pair<AudioNode*, std::size_t>> stack{{outputNode_.get(), 0}};
    std::unordered_set<const AudioNode*> entered{outputNode_.get()};
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next < node->inputs_.size()) {
            AudioNode* source = node->inputs_[next++].source;
            if (source && entered.insert(source).second) stack.emplace_back(source, 0);
            continue;
        }
        index.emplace(node, order.size());
        order.push_back(node);
        stack.pop_back();
    }

    auto plan = std::make_unique<RenderPlan>();
    std::size_t inputCount = 0, tapCount = 0;
    for (const AudioNode* node : order) {
        inputCount += node->inputs_.size();
        tapCount += node->outputs_.size();
    }
    // Sized once, so the spans and step pointers taken below stay valid.
    plan->steps.resize(order.size());
    plan->inputs.resize(inputCount);
    plan->taps.resize(tapCount, nullptr);
    std::size_t nextInput = 0, nextTap = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const AudioNode& node = *order[i];
        RenderStep& step = plan->steps[i];
        step.node = order[i];
        step.inputBusCount = node.numberOfInputs();
        for (std::size_t bus = 0; bus < node.inputs_.size(); ++bus) {
            const AudioNode::Input& input = node.inputs_[bus];
            RenderStep::Input& resolved = plan->inputs[nextInput + bus];
            if (!input.source) continue;
            resolved = {&plan->steps[index.at(input.source)], input.sourceBus, input.state.get()};
            if (input.state) plan->keepAlive.push_back(input.state);
        }
        step.inputs = {plan->inputs.data() + nextInput, node.inputs_.size()};
        nextInput += node.inputs_.size();
        for (std::size_t bus = 0; bus < node.outputs_.size(); ++bus)
            if (const auto& tap = node.outputs_[bus].tap) {
                plan->taps[nextTap + bus] = tap.get();
                plan->keepAlive.push_back(tap);
            }
        step.taps = {plan->taps.data() + nextTap, node.outputs_.size()};
        nextTap += node.outputs_.size();
        if (auto owner = shared(order[i])) plan->keepAlive.push_back(std::move(owner));
    }
    plan->output = &plan->steps.back();

    // The nodes that pull from nothing say whether their next slice is silence; a worker's tap wants
    // every slice.
    plan->mayRest =
        std::none_of(plan->taps.begin(), plan->taps.end(), [](const NodeTap* tap) { return tap && tap->drains(); });
    for (const RenderStep& step : plan->steps) {
        const AudioNode& node = *step.node;
        const bool pulls = std::any_of(node.inputs_.begin(), node.inputs_.end(),
                                       [](const AudioNode::Input& input) { return input.source; });
        if (pulls || &step == plan->output) continue;
        const std::uint32_t channels = node.numberOfOutputs() > 0 ? node.outputFormat(0).channelCount : 0;
        plan->mayRest = plan->mayRest && channels > 0 && channels <= AudioNode::scratchChannels;
        plan->leaves.emplace_back(&step, channels);
    }
    plan->sampleRate = outputNode_->inputFormat(0).sampleRate;
    plan->generation = generation;
    return plan;
}

void AudioEngine::publishPlan() { plans_.publish(compilePlan(++plansMade_)); }

void AudioEngine::startRendering(AudioNode& node) {
    if (node.rendering_) return;
    node.willStartRendering(maximumFrames_);
    node.rendering_ = true;
}

void AudioEngine::stopRendering() {
    for (const auto& node : attached_)
        if (node->rendering_) {
            node->rendering_ = false;
            node->didStopRendering();
        }
}

void AudioEngine::prepare() {
    std::vector<AudioNode*> started;
    try {
        for (const auto& node : attached_) {
            if (node->rendering_) continue;
            startRendering(*node);
            started.push_back(node.get());
        }
    } catch (const std::exception& error) {
        // Only what this call prepared: a running engine keeps rendering the rest.
        for (AudioNode* node : started) {
            node->rendering_ = false;
            node->didStopRendering();
        }
        throw AudioEngineError(localizedFormat("Audio-Engine: ein Knoten ließ sich nicht vorbereiten (%s)", error.what()));
    }
}

void AudioEngine::start() {
    if (running_) return;
    prepare();
    AudioOutputUnit& unit = *outputNode_->unit_;
    unit.setClientChannels(outputNode_->inputFormat(0).channelCount);
    unit.setMaximumFramesToRender(renderSlice());
    unit.setRenderSource([this](AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, std::uint32_t frames,
                                AudioBufferList& client) { return render(flags, time, frames, client); });
    if (const OSStatus status = unit.startIO(); status != 0) {
        stopRendering();
        throw AudioEngineError(localizedFormat("Audio-Engine: Ausgabe startet nicht (Status %d)", status));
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
    // When the I/O has stopped, no render runs any more.
    outputNode_->unit_->stopIO();
    running_ = false;
    tapTimer_.reset();
    stopRendering();
}

OSStatus AudioEngine::render(AudioUnitRenderActionFlags& flags, const AudioTimeStamp& time, std::uint32_t frames,
                             AudioBufferList& client) noexcept {
    const auto cycle = plans_.beginCycle();
    const RenderPlan* plan = cycle.plan();
    if (!plan) {
        flags |= AURenderAction::outputIsSilence;
        return 0;
    }
    // A new plan starts counting afresh: what it adds may sound on.
    if (plan->generation != quiet_.generation) quiet_ = {plan->generation};
    const bool silentAhead =
        plan->mayRest && std::all_of(plan->leaves.begin(), plan->leaves.end(), [frames](const auto& leaf) {
            return leaf.first->node->isSilentAhead(frames);
        });
    if (!silentAhead) {
        quiet_.frames = 0;
        quiet_.resting = false;
    } else if (quiet_.resting && framesBeforeRest(*plan) != std::numeric_limits<std::uint64_t>::max()) {
        rest(*plan, frames, time);
        flags |= AURenderAction::outputIsSilence;
        return 0;
    }
    outputNode_->renderStep_ = plan->output;
    const OSStatus status = outputNode_->pullInput(0, frames, time, client);
    if (silentAhead) {
        quiet_.frames = isQuiet(client, frames) ? quiet_.frames + frames : 0;
        quiet_.resting = quiet_.frames >= framesBeforeRest(*plan);
    }
    return status;
}

void AudioEngine::rest(const RenderPlan& plan, std::uint32_t frames, const AudioTimeStamp& time) noexcept {
    for (const auto& [step, channels] : plan.leaves) step->node->renderDiscarded(*step, channels, frames, time);
    for (NodeTap* tap : plan.taps)
        if (tap) tap->writeSilence(frames);
}

void AudioEngine::installTap(AudioNode& node, std::uint32_t bus, std::shared_ptr<NodeTap> tap) {
    if (node.outputs_[bus].tap) throw std::logic_error("the bus has a tap already");
    // A render tap has nothing for the worker to hand over.
    if (tap->drains()) {
        std::lock_guard lock(tapMutex_);
        taps_.push_back(tap);
        if (!tapQueue_) tapQueue_ = std::make_unique<DispatchQueue>("design.kelvane.ferrowave.engine.taps");
        if (running_ && !tapTimer_)
            tapTimer_ = std::make_unique<RepeatingTimer>(*tapQueue_, kTapInterval, [this] { drainTaps(); });
    }
    node.outputs_[bus].tap = std::move(tap);
    publishPlan();
}

void AudioEngine::removeTap(AudioNode& node, std::uint32_t bus) {
    if (bus >= node.outputs_.size() || !node.outputs_[bus].tap) return;
    const std::shared_ptr<NodeTap> tap = std::move(node.outputs_[bus].tap);
    publishPlan();
    // The worker drains under tapMutex_: once the tap is off the list its block is not called again.
    std::lock_guard lock(tapMutex_);
    taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end());
}

void AudioEngine::drainTaps() {
    std::lock_guard lock(tapMutex_);
    for (const auto& tap : taps_) tap->drain();
}

}  // namespace fw
