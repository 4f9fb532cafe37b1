// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CoreAudio/PipeWire/PipeWireIONode.hpp"

#include <pipewire/data-loop.h>
#include <pipewire/filter.h>
#include <pipewire/pipewire.h>
#include <pthread.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <thread>

#include "Accelerate/Interleaving.hpp"
#include "Foundation/LogBackend.hpp"

namespace fw {
namespace {

thread_local AudioObjectID tlsDeviceInCycle = kAudioObjectUnknown;
thread_local const PipeWireIONode::Plan* tlsPlanInCycle = nullptr;
thread_local PipeWireGraph* tlsGraphInCycle = nullptr;
std::atomic<std::uint64_t> stalledGeneration{0};

std::string portName(bool input, std::size_t channel) { return (input ? "in_" : "out_") + std::to_string(channel); }

// Below this a sample is silence (−100 dBFS): what a digital source gives while nothing plays, never a
// live microphone's noise.
constexpr float kSilence = 1e-5f;
// Quiet after this many frames of silence (a second at 48 kHz).
constexpr std::uint64_t kQuietFrames = 48000;

/// What `count` samples carry: anything but zeros, and anything above silence.
struct Content {
    bool nonZero = false;
    bool sounds = false;
};

/// Thread: any (real time).
Content contentOf(const float* samples, std::size_t count) noexcept {
    // Bits compared as integers (a float's magnitude orders as its bits do): these loops vectorise, where
    // a float maximum cannot, and they run over every channel of every cycle. Most cycles of a quiet
    // patch carry zeros, which the first loop alone tells.
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < count; ++i) bits |= std::bit_cast<std::uint32_t>(samples[i]);
    if ((bits & 0x7fffffffu) == 0) return {};
    constexpr std::uint32_t silence = std::bit_cast<std::uint32_t>(kSilence);
    std::uint32_t above = 0;
    for (std::size_t i = 0; i < count; ++i)
        above |= static_cast<std::uint32_t>((std::bit_cast<std::uint32_t>(samples[i]) & 0x7fffffffu) > silence);
    return {true, above != 0};
}

std::uint32_t sum(const std::vector<std::uint32_t>& channels) {
    std::uint32_t total = 0;
    for (std::uint32_t c : channels) total += c;
    return total;
}

/// A port's samples in this cycle, as many as its buffer holds: a cycle may be longer than the buffers
/// negotiated before the quantum grew (a device plugged in anew), and PipeWire does not check that.
struct PortSamples {
    float* data = nullptr;
    std::uint32_t frames = 0;
};

/// What an input port received this cycle: the valid part of its buffer, at most `frames`.
/// Thread: the data thread (real time).
PortSamples received(void* port, std::uint32_t frames) noexcept {
    pw_buffer* buffer = port ? pw_filter_dequeue_buffer(port) : nullptr;
    if (!buffer) return {};
    PortSamples samples;
    const spa_data& d = buffer->buffer->datas[0];
    if (buffer->buffer->n_datas > 0 && d.data && d.chunk) {
        const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
        const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
        samples = {static_cast<float*>(SPA_PTROFF(d.data, offset, void)),
                   std::min<std::uint32_t>(frames, size / sizeof(float))};
    }
    pw_filter_queue_buffer(port, buffer);
    return samples;
}

/// Where an output port's samples go this cycle: as many of `frames` as its buffer holds, which its
/// chunk then says it carries. Thread: the data thread (real time).
PortSamples writable(void* port, std::uint32_t frames) noexcept {
    pw_buffer* buffer = port ? pw_filter_dequeue_buffer(port) : nullptr;
    if (!buffer) return {};
    PortSamples samples;
    spa_data& d = buffer->buffer->datas[0];
    if (buffer->buffer->n_datas > 0 && d.data && d.chunk) {
        samples = {static_cast<float*>(d.data), std::min<std::uint32_t>(frames, d.maxsize / sizeof(float))};
        d.chunk->offset = 0;
        d.chunk->size = samples.frames * sizeof(float);
        d.chunk->stride = sizeof(float);
        d.chunk->flags = 0;
    }
    pw_filter_queue_buffer(port, buffer);
    return samples;
}

}  // namespace

std::uint32_t PipeWireIONode::Layout::inputChannels() const { return sum(inputStreams); }
std::uint32_t PipeWireIONode::Layout::outputChannels() const { return sum(outputStreams); }

/// What one cycle works with: per member, the procedures to call and where its streams lie; every
/// buffer sized before the plan is published.
struct PipeWireIONode::Plan {
    struct Section {
        AudioObjectID device = kAudioObjectUnknown;
        std::vector<std::shared_ptr<PipeWireIOProc>> procs;
        std::vector<std::uint8_t> streamOn;     // procs × the member's input streams
        std::vector<std::uint8_t> streamPlays;  // procs × the member's output streams
        std::size_t firstInputStream = 0;
    };
    std::vector<Section> sections;
    std::vector<float> inputSamples;
    std::vector<AudioBuffer> inputBuffers;
    std::vector<AudioBuffer> procInput;
    std::vector<float> procOutput;
    std::vector<AudioBuffer> procOutputBuffers;
    std::vector<float> outputMix;
    // Streams whose part of inputSamples or outputMix holds only zeros for cycles of `zeroFrames`
    // frames: a silent cycle need not clear them again.
    std::uint32_t zeroFrames = 0;
    std::vector<std::uint8_t> inputZero;
    std::vector<std::uint8_t> outputZero;
    // Output streams some procedure plays. A procedure gets no buffer for a stream it switched off, as
    // for such an input, so the mix of a stream none plays stays cleared without a look each cycle.
    std::vector<std::uint8_t> outputPlayed;
};

namespace {

/// Calls a member's started procedures with its streams and adds what they play into its part of the mix.
void runSection(PipeWireIONode::Plan& plan, const PipeWireIONode::Plan::Section& section,
                const PipeWireIONode::Layout& layout, std::uint32_t frames, std::size_t mixAt,
                const AudioTimeStamp& inputTime, const AudioTimeStamp& outputTime) noexcept {
    const std::size_t mixSize = static_cast<std::size_t>(frames) * layout.outputChannels();
    const std::size_t streams = layout.inputStreams.size();
    std::size_t started = 0;
    for (const auto& proc : section.procs) started += proc->started.load(std::memory_order_acquire) ? 1 : 0;
    // A single procedure writes straight into the mix; several are summed into it.
    float* mix = plan.outputMix.data() + mixAt;
    float* target = started == 1 ? mix : plan.procOutput.data();
    for (std::size_t p = 0; p < section.procs.size(); ++p) {
        PipeWireIOProc& proc = *section.procs[p];
        proc.calling.store(true, std::memory_order_seq_cst);
        if (!proc.started.load(std::memory_order_seq_cst)) {
            proc.calling.store(false, std::memory_order_release);
            continue;
        }
        for (std::size_t k = 0; k < streams; ++k) {
            plan.procInput[k] = plan.inputBuffers[section.firstInputStream + k];
            if (!section.streamOn[p * streams + k]) plan.procInput[k].data = nullptr;
        }
        if (target != mix) std::fill_n(plan.procOutput.begin(), mixSize, 0.0f);
        std::size_t at = 0;
        for (std::size_t k = 0; k < layout.outputStreams.size(); ++k) {
            const std::uint32_t channels = layout.outputStreams[k];
            const bool plays = section.streamPlays[p * layout.outputStreams.size() + k] != 0;
            plan.procOutputBuffers[k] = {channels, frames * channels * 4u, plays ? target + at : nullptr};
            at += static_cast<std::size_t>(frames) * channels;
        }
        const AudioBufferList in{static_cast<std::uint32_t>(streams), plan.procInput.data()};
        AudioBufferList out{static_cast<std::uint32_t>(layout.outputStreams.size()),
                            plan.procOutputBuffers.data()};
        proc.block(&outputTime, &in, &inputTime, &out, &outputTime);
        proc.calling.store(false, std::memory_order_release);
        if (target != mix)
            for (std::size_t i = 0; i < mixSize; ++i) mix[i] += plan.procOutput[i];
    }
}

}  // namespace

struct PipeWireIONode::Listener {
    spa_hook hook{};
    pw_filter_events events{};
    spa_hook coreHook{};
    pw_core_events coreEvents{};
};

namespace {

void logError(const std::string& node, const std::string& what) {
    LogBackend::write("design.kelvane.Ferrowave", "hw", LogBackend::Type::error,
                      "I/O-Knoten \"" + node + "\": " + what);
}

}  // namespace

PipeWireIONode::PipeWireIONode(PipeWireGraph& graph, PipeWireGraph::Properties properties,
                               std::vector<Member> members, std::string quietLatency)
    : graph_(graph),
      members_(std::move(members)),
      procs_(members_.size()),
      listener_(std::make_unique<Listener>()),
      links_(std::make_unique<PipeWireLinks>(graph)),
      generation_(stalledGeneration.load()),
      quietLatency_(std::move(quietLatency)) {
    graph_.checkThread("PipeWireIONode");
    for (const Member& member : members_) {
        const Layout& layout = member.layout;
        layout_.inputStreams.insert(layout_.inputStreams.end(), layout.inputStreams.begin(),
                                    layout.inputStreams.end());
        layout_.outputStreams.insert(layout_.outputStreams.end(), layout.outputStreams.begin(),
                                     layout.outputStreams.end());
    }
    nodeName_ = properties[PW_KEY_NODE_NAME];
    activeLatency_ = properties[PW_KEY_NODE_LATENCY];
    properties.try_emplace(PW_KEY_MEDIA_TYPE, "Audio");
    properties.try_emplace(PW_KEY_MEDIA_CATEGORY, "Duplex");
    properties.try_emplace(PW_KEY_MEDIA_ROLE, "DSP");
    // Ours to link: the session manager leaves it alone; it runs even before its links are made.
    properties.try_emplace(PW_KEY_NODE_AUTOCONNECT, "false");
    properties.try_emplace(PW_KEY_NODE_WANT_DRIVER, "true");
    properties.try_emplace(PW_KEY_NODE_ALWAYS_PROCESS, "true");
    pw_properties* props = pw_properties_new(nullptr, nullptr);
    for (const auto& [key, value] : properties) pw_properties_set(props, key.c_str(), value.c_str());

    // A connection of the node's own, so that what the daemon sends to run it (buffers, the activations
    // of the peers it wakes, each with a descriptor) comes in small bursts, never queued behind the
    // graph's registry traffic. PipeWire 0.3.65 gives the messages of a burst that reaches the client in
    // two reads the wrong descriptors, and from then on maps nothing shared on that connection: the
    // node, or the peers it should wake, would never run.
    core_ = graph_.isConnected() ? pw_context_connect(graph_.context(), nullptr, 0) : nullptr;
    filter_ = core_ ? pw_filter_new(core_, nodeName_.c_str(), props) : nullptr;
    if (!filter_) {
        if (!core_) pw_properties_free(props);
        return;
    }
    listener_->events.version = PW_VERSION_FILTER_EVENTS;
    listener_->events.process = &PipeWireIONode::onProcess;
    listener_->events.state_changed = [](void* data, pw_filter_state old, pw_filter_state state, const char* error) {
        auto* self = static_cast<PipeWireIONode*>(data);
        if (state == PW_FILTER_STATE_ERROR) logError(self->nodeName_, "Fehler — " + std::string(error ? error : "?"));
        // Its id is known from now on: the graph may have shown its ports before, on the other connection.
        if (old == PW_FILTER_STATE_CONNECTING && state == PW_FILTER_STATE_PAUSED) {
            self->justBound_ = true;
            self->graph_.wake();
        }
    };
    pw_filter_add_listener(filter_, &listener_->hook, &listener_->events, this);
    // What the daemon reports on the node's connection (a refused buffer, an activation it could not
    // set); its going away is the graph's to tell.
    listener_->coreEvents.version = PW_VERSION_CORE_EVENTS;
    listener_->coreEvents.error = [](void* data, std::uint32_t id, int, int res, const char* message) {
        if (res == -EPIPE) return;
        logError(static_cast<PipeWireIONode*>(data)->nodeName_,
                 "PipeWire meldet Fehler " + std::to_string(res) + " an Objekt " + std::to_string(id) + ": " +
                     (message ? message : "?"));
    };
    pw_core_add_listener(core_, &listener_->coreHook, &listener_->coreEvents, this);
    // Named by their channel among all the members' streams, those without ports counted too.
    auto addPorts = [&](bool input) {
        std::vector<void*>& ports = input ? inputPorts_ : outputPorts_;
        for (const Member& member : members_) {
            const auto& streams = input ? member.layout.inputStreams : member.layout.outputStreams;
            const auto& ported = input ? member.inputPorts : member.outputPorts;
            std::size_t memberChannel = 0;
            for (std::size_t k = 0; k < streams.size(); ++k)
                for (std::uint32_t c = 0; c < streams[k]; ++c, ++memberChannel) {
                    if (memberChannel < ported.size() && !ported[memberChannel]) {
                        ports.push_back(nullptr);
                        continue;
                    }
                    const std::string name = portName(input, ports.size());
                    ports.push_back(pw_filter_add_port(
                        filter_, input ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS,
                        sizeof(std::uint32_t),
                        pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, name.c_str(),
                                          nullptr),
                        nullptr, 0));
                }
        }
    };
    addPorts(true);
    addPorts(false);
    publish(makePlan());
    pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, nullptr, 0);
    // The thread that runs every cycle of ours, named so that a profile or a process monitor tells it
    // from the others; it starts with the first node.
    if (pw_data_loop* data = pw_context_get_data_loop(graph_.context()))
        if (spa_thread* thread = pw_data_loop_get_thread(data))
            pthread_setname_np(reinterpret_cast<pthread_t>(thread), "fw-pw-data");
}

PipeWireIONode::~PipeWireIONode() {
    graph_.checkThread("~PipeWireIONode");
    links_->clear();
    if (filter_) {
        plan_.store(nullptr, std::memory_order_seq_cst);
        graph_.waitForDataThread();
        spa_hook_remove(&listener_->hook);
        pw_filter_destroy(filter_);
    }
    if (core_) {
        if (filter_) spa_hook_remove(&listener_->coreHook);
        pw_core_disconnect(core_);
    }
}

bool PipeWireIONode::quiesce() {
    graph_.checkThread("PipeWireIONode::quiesce");
    // What it read it lets go of at once: another node reading the same devices closes no circle with it.
    if (const std::uint32_t self = nodeID())
        links_->keepOnlyFrom(self);
    else
        links_->clear();
    plan_.store(nullptr, std::memory_order_seq_cst);
    return !links_->empty();
}

void PipeWireIOProc::stop() noexcept {
    started.store(false, std::memory_order_seq_cst);
    // A block already called finishes its cycle; one not yet called sees the stop.
    while (calling.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

const PipeWireIONode::Layout* PipeWireIONode::layoutOf(AudioObjectID device) const {
    for (const Member& member : members_)
        if (member.device == device) return &member.layout;
    return nullptr;
}

bool PipeWireIONode::hasPort(AudioObjectID device, std::size_t channel, bool input) const {
    for (const Member& member : members_) {
        if (member.device != device) continue;
        const auto& ported = input ? member.inputPorts : member.outputPorts;
        return channel >= ported.size() || ported[channel];
    }
    return false;
}

std::pair<std::uint32_t, std::uint32_t> PipeWireIONode::firstChannels(AudioObjectID device) const {
    std::uint32_t in = 0, out = 0;
    for (const Member& member : members_) {
        if (member.device == device) break;
        in += member.layout.inputChannels();
        out += member.layout.outputChannels();
    }
    return {in, out};
}

std::uint32_t PipeWireIONode::nodeID() const {
    graph_.checkThread("PipeWireIONode::nodeID");
    // By its own id, not its name: a retired node of the same name may still be there.
    const std::uint32_t id = filter_ ? pw_filter_get_node_id(filter_) : SPA_ID_INVALID;
    return id == SPA_ID_INVALID || !graph_.node(id) ? 0 : id;
}

void PipeWireIONode::updateProperties(const PipeWireGraph::Properties& properties) {
    graph_.checkThread("PipeWireIONode::updateProperties");
    if (!filter_) return;
    if (const auto latency = properties.find(PW_KEY_NODE_LATENCY); latency != properties.end())
        activeLatency_ = latency->second;
    std::vector<spa_dict_item> items;
    for (const auto& [key, value] : properties)
        items.push_back(SPA_DICT_ITEM_INIT(key.c_str(), key == PW_KEY_NODE_LATENCY && relaxed_
                                                            ? quietLatency_.c_str()
                                                            : value.c_str()));
    const spa_dict dict = SPA_DICT_INIT(items.data(), static_cast<std::uint32_t>(items.size()));
    pw_filter_update_properties(filter_, nullptr, &dict);
}

void PipeWireIONode::followQuietness() {
    graph_.checkThread("PipeWireIONode::followQuietness");
    const bool quiet = quiet_.load(std::memory_order_acquire) && !quietLatency_.empty() && !activeLatency_.empty();
    if (!filter_ || quiet == relaxed_) return;
    relaxed_ = quiet;
    const std::string& latency = relaxed_ ? quietLatency_ : activeLatency_;
    const spa_dict_item item = SPA_DICT_ITEM_INIT(PW_KEY_NODE_LATENCY, latency.c_str());
    const spa_dict dict = SPA_DICT_INIT(&item, 1);
    pw_filter_update_properties(filter_, nullptr, &dict);
}

// --- Plans -------------------------------------------------------------------------------------------

void PipeWireIONode::setProcs(AudioObjectID device,
                              const std::vector<std::shared_ptr<PipeWireIOProc>>& procs) {
    graph_.checkThread("PipeWireIONode::setProcs");
    const auto member =
        std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.device == device; });
    if (member == members_.end()) return;
    auto& current = procs_[static_cast<std::size_t>(member - members_.begin())];
    for (const auto& proc : current)
        if (std::find(procs.begin(), procs.end(), proc) == procs.end()) proc->stop();
    current = procs;
    publish(makePlan());
}

std::unique_ptr<PipeWireIONode::Plan> PipeWireIONode::makePlan() const {
    auto plan = std::make_unique<Plan>();
    std::size_t firstInput = 0, widestInput = 0, widestOutput = 0;
    for (std::size_t m = 0; m < members_.size(); ++m) {
        const Layout& layout = members_[m].layout;
        Plan::Section section{members_[m].device, {}, {}, {}, firstInput};
        const std::size_t streams = layout.inputStreams.size();
        const std::size_t outputs = layout.outputStreams.size();
        const std::size_t firstOutput = plan->outputPlayed.size();
        plan->outputPlayed.resize(firstOutput + outputs, 0);
        for (const auto& proc : procs_[m]) {
            section.procs.push_back(proc);
            for (std::size_t k = 0; k < streams; ++k)
                section.streamOn.push_back(k >= proc->inputStreamOn.size() || proc->inputStreamOn[k]);
            for (std::size_t k = 0; k < outputs; ++k) {
                const bool plays = k >= proc->outputStreamOn.size() || proc->outputStreamOn[k];
                section.streamPlays.push_back(plays);
                plan->outputPlayed[firstOutput + k] |= static_cast<std::uint8_t>(plays);
            }
        }
        plan->sections.push_back(std::move(section));
        firstInput += streams;
        widestInput = std::max(widestInput, streams);
        widestOutput = std::max(widestOutput, outputs);
    }
    plan->inputSamples.assign(static_cast<std::size_t>(maxFrames) * layout_.inputChannels(), 0.0f);
    plan->inputBuffers.resize(layout_.inputStreams.size());
    plan->procInput.resize(widestInput);
    plan->outputMix.assign(static_cast<std::size_t>(maxFrames) * layout_.outputChannels(), 0.0f);
    plan->inputZero.assign(layout_.inputStreams.size(), 0);
    plan->outputZero.assign(layout_.outputStreams.size(), 0);
    plan->procOutput.assign(plan->outputMix.size(), 0.0f);
    plan->procOutputBuffers.resize(widestOutput);
    return plan;
}

void PipeWireIONode::publish(std::unique_ptr<Plan> plan) {
    // Swap; the retired plan is freed at once when no cycle ran at the swap, else once the cycle that
    // may have read it has ended. A cycle begun after the swap reads the new plan.
    plan_.store(plan.get(), std::memory_order_seq_cst);
    std::unique_ptr<Plan> retired = std::exchange(ownedPlan_, std::move(plan));
    const std::uint64_t cycles = cycles_.load(std::memory_order_seq_cst);
    std::erase_if(retired_, [&](const Retired& r) { return r.cycles != cycles; });
    if (retired && filter_ && cycles % 2 == 1) retired_.push_back({std::move(retired), cycles});
}

AudioObjectID PipeWireIONode::deviceInCycle() noexcept { return tlsDeviceInCycle; }

bool PipeWireIONode::stopWithinCycle(AudioDeviceIOProcID procID) noexcept {
    const Plan* plan = tlsPlanInCycle;
    if (!plan) return false;
    for (const auto& section : plan->sections) {
        if (section.device != tlsDeviceInCycle) continue;
        for (const auto& proc : section.procs) {
            if (proc->id != procID) continue;
            proc->started.store(false, std::memory_order_release);
            tlsGraphInCycle->wake();
            return true;
        }
    }
    return false;
}

// --- The cycle ---------------------------------------------------------------------------------------

void PipeWireIONode::onProcess(void* data, spa_io_position* position) {
    static_cast<PipeWireIONode*>(data)->process(position);
}

void PipeWireIONode::stallNodesMadeSoFar() noexcept { stalledGeneration.fetch_add(1); }

void PipeWireIONode::process(spa_io_position* position) noexcept {
    if (stalledGeneration.load(std::memory_order_relaxed) > generation_) return;
    cycles_.fetch_add(1, std::memory_order_seq_cst);
    processCycle(position);
    cycles_.fetch_add(1, std::memory_order_seq_cst);
}

void PipeWireIONode::processCycle(spa_io_position* position) noexcept {
    Plan* plan = plan_.load(std::memory_order_seq_cst);
    const std::uint32_t frames = position ? static_cast<std::uint32_t>(position->clock.duration) : 0;
    const bool serves = plan && frames > 0 && frames <= maxFrames;

    // Where a stream lies in inputSamples and outputMix depends on the cycle's length: a new length
    // forgets which streams were left cleared.
    if (serves && plan->zeroFrames != frames) {
        plan->zeroFrames = frames;
        std::fill(plan->inputZero.begin(), plan->inputZero.end(), 0);
        std::fill(plan->outputZero.begin(), plan->outputZero.end(), 0);
    }

    // Each input stream's channels, interleaved; a port without data reads as silence.
    bool sounding = false;
    std::size_t offset = 0;
    std::size_t channel = 0;
    for (std::size_t k = 0; serves && k < layout_.inputStreams.size(); ++k) {
        const std::uint32_t channels = layout_.inputStreams[k];
        float* interleaved = plan->inputSamples.data() + offset;
        PortSamples in[2];
        bool delivered = false;
        // What a port did not deliver is silence: one contiguous clear costs less than a strided one per
        // channel, and a wide device's unused lanes deliver nothing, cycle after cycle.
        if (channels != 2 && !plan->inputZero[k])
            std::fill_n(interleaved, static_cast<std::size_t>(frames) * channels, 0.0f);
        for (std::uint32_t c = 0; c < channels; ++c, ++channel) {
            const PortSamples port = received(inputPorts_[channel], frames);
            if (!port.data) continue;
            delivered = true;
            sounding = sounding || contentOf(port.data, port.frames).sounds;
            if (channels == 2)
                in[c] = port;
            else
                Interleaving::toChannel(port.data, c, channels, interleaved, port.frames);
        }
        if (channels == 2 && in[0].frames == frames && in[1].frames == frames) {
            const float* planes[2] = {in[0].data, in[1].data};
            Interleaving::interleave(planes, 2, interleaved, frames);
        } else if (channels == 2 && (delivered || !plan->inputZero[k])) {
            for (std::uint32_t c = 0; c < 2; ++c) {
                Interleaving::toChannel(in[c].data, c, 2, interleaved, in[c].frames);
                Interleaving::toChannel(nullptr, c, 2, interleaved + in[c].frames * 2, frames - in[c].frames);
            }
        }
        plan->inputZero[k] = !delivered;
        plan->inputBuffers[k] = {channels, frames * channels * 4u, interleaved};
        offset += static_cast<std::size_t>(frames) * channels;
    }

    if (serves) {
        offset = 0;
        for (std::size_t k = 0; k < layout_.outputStreams.size(); ++k) {
            const std::size_t size = static_cast<std::size_t>(frames) * layout_.outputStreams[k];
            if (!plan->outputZero[k]) std::fill_n(plan->outputMix.data() + offset, size, 0.0f);
            offset += size;
        }
        // The node's own sample clock: drivers differ in how they keep their position, and the blocks
        // rely on consecutive cycles meeting.
        const AudioTimeStamp inputTime{static_cast<double>(samplePosition_), position->clock.nsec};
        const AudioTimeStamp outputTime{static_cast<double>(samplePosition_ + frames), position->clock.nsec};
        samplePosition_ += frames;
        tlsPlanInCycle = plan;
        tlsGraphInCycle = &graph_;
        // Member by member, in the order they were given: what one captures another plays in this cycle.
        std::size_t mixAt = 0;
        for (std::size_t m = 0; m < plan->sections.size(); ++m) {
            const Plan::Section& section = plan->sections[m];
            const Layout& layout = members_[m].layout;
            const std::size_t memberMixSize = static_cast<std::size_t>(frames) * layout.outputChannels();
            tlsDeviceInCycle = section.device;
            runSection(*plan, section, layout, frames, mixAt, inputTime, outputTime);
            mixAt += memberMixSize;
        }
        tlsDeviceInCycle = kAudioObjectUnknown;
        tlsPlanInCycle = nullptr;
        tlsGraphInCycle = nullptr;

        offset = 0;
        for (std::size_t k = 0; k < layout_.outputStreams.size(); ++k) {
            const std::size_t size = static_cast<std::size_t>(frames) * layout_.outputStreams[k];
            const Content content =
                plan->outputPlayed[k] ? contentOf(plan->outputMix.data() + offset, size) : Content{};
            sounding = sounding || content.sounds;
            plan->outputZero[k] = !content.nonZero;
            offset += size;
        }

        // Quiet once it carried nothing for a while, sounding again from the first cycle that carries
        // something: the loop thread asks for the latency that suits.
        silentFrames_ = sounding ? 0 : silentFrames_ + frames;
        const bool quiet = silentFrames_ >= kQuietFrames;
        if (quiet != quiet_.load(std::memory_order_relaxed) && !quietLatency_.empty()) {
            quiet_.store(quiet, std::memory_order_release);
            graph_.wake();
        }
    }

    // Every output port is written each cycle, with silence when nothing is served or the stream's mix
    // holds only zeros.
    offset = 0;
    channel = 0;
    for (std::size_t k = 0; k < layout_.outputStreams.size(); ++k) {
        const std::uint32_t channels = layout_.outputStreams[k];
        const bool plays = serves && !plan->outputZero[k];
        const float* interleaved = plays ? plan->outputMix.data() + offset : nullptr;
        float* planes[2] = {nullptr, nullptr};
        for (std::uint32_t c = 0; c < channels; ++c, ++channel) {
            const PortSamples out = writable(outputPorts_[channel], frames);
            if (!out.data) continue;
            if (!plays)
                std::memset(out.data, 0, out.frames * sizeof(float));
            else if (channels == 2 && out.frames == frames)
                planes[c] = out.data;
            else
                Interleaving::fromChannel(interleaved, c, channels, out.data, out.frames);
        }
        if (plays && channels == 2) Interleaving::deinterleave(interleaved, 2, planes, frames);
        offset += static_cast<std::size_t>(frames) * channels;
    }
}

// --- Links -------------------------------------------------------------------------------------------

void PipeWireIONode::setLinks(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& inputs,
                              const std::vector<std::pair<std::uint32_t, std::uint32_t>>& outputs,
                              const std::set<std::uint32_t>& feedbackFrom) {
    const std::uint32_t self = nodeID();
    std::vector<PipeWireLinks::Ends> wanted;
    auto ownPort = [&](bool input, std::uint32_t channel) {
        return self ? graph_.portNamed(self, portName(input, channel)) : nullptr;
    };
    // A node it reads is not also played to: the loop would stall the graph (a virtual device hands
    // back what it is played), and what the node reads is what its procedures asked for. A node read a
    // cycle late through feedback links makes no loop.
    std::set<std::uint32_t> readNodes;
    for (const auto& [peer, channel] : inputs) {
        const PipeWireGraph::Port* port = graph_.port(peer);
        wanted.emplace_back(port, ownPort(true, channel));
        if (port && !feedbackFrom.contains(port->node)) readNodes.insert(port->node);
    }
    for (const auto& [channel, peer] : outputs) {
        const PipeWireGraph::Port* port = graph_.port(peer);
        if (port && !readNodes.count(port->node)) wanted.emplace_back(ownPort(false, channel), port);
    }
    links_->set(wanted, feedbackFrom);
}

}  // namespace fw
