// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/LV2/LV2Unit.hpp"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <tuple>

#include "Accelerate/BypassCrossfade.hpp"
#include "Accelerate/VectorOps.hpp"
#include "AudioUnits/AUError.hpp"
#include "AudioUnits/LV2/LV2RenderIO.hpp"
#include "AudioUnits/LV2/LV2World.hpp"

namespace fw {
namespace {

constexpr std::uint32_t maximumChannels = LV2RenderIO::maximumChannels;
constexpr std::size_t atomCapacity = 8192;
constexpr const char* stateSubject = "urn:ferrowave:state";

struct LilvStateDeleter {
    void operator()(LilvState* state) const noexcept { lilv_state_free(state); }
};
using OwnedState = std::unique_ptr<LilvState, LilvStateDeleter>;

}  // namespace

struct LV2Unit::State {
    explicit State(std::shared_ptr<const LV2PlugInInfo> p) : plugIn(std::move(p)), values(plugIn->ports.size()) {
        for (const LV2Port& port : plugIn->ports) values[port.index].store(port.defaultValue);
    }

    ~State() { destroyInstances(); }

    std::shared_ptr<const LV2PlugInInfo> plugIn;
    // One value per port: what the host set for control inputs, what the plug-in said for outputs.
    std::vector<std::atomic<float>> values;
    std::atomic<bool> bypassed{false};
    std::atomic<float> latencyFrames{0};
    // What a state save reads the control values from (main queue).
    std::vector<float> savedValues = std::vector<float>(plugIn->ports.size());

    // Held by the main queue while it changes the plug-ins' state; the render only tries it.
    std::mutex instanceMutex;
    std::atomic<bool> prepared{false};

    // Built on the main queue (or the loader) while nothing renders.
    struct Instance {
        LilvInstance* instance = nullptr;
        std::vector<float> controls;              // one per port
        std::vector<std::vector<float>> inputs;   // per audio input port
        std::vector<std::vector<float>> outputs;  // per audio output port
        std::vector<std::vector<std::uint64_t>> atoms;
    };
    std::vector<Instance> instances;
    LV2World::Features features;
    bool active = false;
    double sampleRate = 0;
    std::uint32_t channels = 0;
    std::uint32_t maxFrames = 0;
    std::vector<float> input;     // maximumChannels × maxFrames
    std::vector<float> fallback;  // output memory for a host that supplies none
    BypassCrossfade bypassFade;

    bool dualMono() const noexcept {
        return plugIn->audioInputs == 1 && plugIn->audioOutputs == 1 && channels == 2;
    }

    void destroyInstances() {
        for (Instance& i : instances) {
            if (active) lilv_instance_deactivate(i.instance);
            lilv_instance_free(i.instance);
        }
        instances.clear();
        active = false;
    }

    /// Makes the plug-in's instances for this rate, channel count and block size. Throws AUError.
    void build(double rate, std::uint32_t channelCount, std::uint32_t frames) {
        destroyInstances();
        sampleRate = rate;
        channels = std::clamp<std::uint32_t>(channelCount, 1, maximumChannels);
        maxFrames = frames;
        input.assign(static_cast<std::size_t>(maximumChannels) * frames, 0.0f);
        fallback.assign(static_cast<std::size_t>(maximumChannels) * frames, 0.0f);
        LV2World& lv2 = LV2World::shared();
        lv2.makeFeatures(features, rate, frames);
        const std::size_t count = dualMono() ? 2 : 1;
        for (std::size_t k = 0; k < count; ++k) {
            Instance made;
            {
                const auto lock = lv2.lock();
                made.instance = lilv_plugin_instantiate(plugIn->plugin, rate, features.list.data());
            }
            if (!made.instance) {
                destroyInstances();
                throw AUError::status(AUStatus::failedInitialization);
            }
            made.controls.assign(plugIn->ports.size(), 0.0f);
            for (const LV2Port& port : plugIn->ports) made.controls[port.index] = values[port.index].load();
            for (const LV2Port& port : plugIn->ports) {
                void* buffer = nullptr;
                switch (port.kind) {
                    case LV2Port::Kind::controlInput:
                    case LV2Port::Kind::controlOutput: buffer = &made.controls[port.index]; break;
                    case LV2Port::Kind::audioInput:
                        buffer = made.inputs.emplace_back(frames, 0.0f).data();
                        break;
                    case LV2Port::Kind::audioOutput:
                        buffer = made.outputs.emplace_back(frames, 0.0f).data();
                        break;
                    case LV2Port::Kind::atomInput:
                    case LV2Port::Kind::atomOutput:
                        buffer = made.atoms.emplace_back(atomCapacity / sizeof(std::uint64_t), 0).data();
                        break;
                    case LV2Port::Kind::unconnected: break;
                }
                lilv_instance_connect_port(made.instance, port.index, buffer);
            }
            instances.push_back(std::move(made));
        }
    }

    void activate() {
        if (active) return;
        for (Instance& i : instances) lilv_instance_activate(i.instance);
        active = true;
    }

    void deactivate() {
        if (!active) return;
        for (Instance& i : instances) lilv_instance_deactivate(i.instance);
        active = false;
    }

    // --- State (main queue, instanceMutex held) -----------------------------------------------------------

    std::optional<std::string> saveState() {
        if (!plugIn->hasState || instances.empty()) return std::nullopt;
        LV2World& lv2 = LV2World::shared();
        const auto lock = lv2.lock();
        OwnedState state{lilv_state_new_from_instance(
            plugIn->plugin, instances.front().instance, lv2.mapFeature(), nullptr, nullptr, nullptr, nullptr,
            &State::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.list.data())};
        if (!state) return std::nullopt;
        char* text = lilv_state_to_string(lv2.world(), lv2.mapFeature(), lv2.unmapFeature(), state.get(),
                                          stateSubject, nullptr);
        if (!text) return std::nullopt;
        std::string saved(text);
        lilv_free(text);
        return saved;
    }

    void restore(const LilvState* state) {
        for (Instance& i : instances)
            lilv_state_restore(state, i.instance, &State::setPortValue, this, 0, features.list.data());
    }

    void restoreState(const std::string& text) {
        LV2World& lv2 = LV2World::shared();
        OwnedState state;
        {
            const auto lock = lv2.lock();
            state.reset(lilv_state_new_from_string(lv2.world(), lv2.mapFeature(), text.c_str()));
        }
        if (state) restore(state.get());
    }

    static const void* portValue(const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type) {
        auto* state = static_cast<State*>(self);
        for (const LV2Port& port : state->plugIn->ports) {
            if (port.kind != LV2Port::Kind::controlInput || port.symbol != symbol) continue;
            *size = sizeof(float);
            *type = LV2World::shared().map(LV2_ATOM__Float);
            float& saved = state->savedValues[port.index];
            saved = state->values[port.index].load(std::memory_order_relaxed);
            return &saved;
        }
        *size = 0;
        *type = 0;
        return nullptr;
    }

    static void setPortValue(const char* symbol, void* self, const void* value, std::uint32_t size,
                             std::uint32_t type) {
        auto* state = static_cast<State*>(self);
        LV2PlugIns::setControlFromState(*state->plugIn, state->values.data(), symbol, value, size, type);
    }

    // --- Render ---------------------------------------------------------------------------------------

    void prepareAtoms(Instance& i) noexcept {
        std::size_t a = 0;
        for (const LV2Port& port : plugIn->ports) {
            if (port.kind != LV2Port::Kind::atomInput && port.kind != LV2Port::Kind::atomOutput) continue;
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(i.atoms[a++].data());
            // An input is an empty sequence; an output offers the whole buffer.
            sequence->atom.type = port.kind == LV2Port::Kind::atomInput ? features.sequenceType : features.chunkType;
            sequence->atom.size = port.kind == LV2Port::Kind::atomInput
                                      ? sizeof(LV2_Atom_Sequence_Body)
                                      : static_cast<std::uint32_t>(atomCapacity - sizeof(LV2_Atom));
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        }
    }

    void runInstances(float* const* in, float* const* out, std::uint32_t n, std::uint32_t frames) noexcept {
        const std::uint32_t ins = plugIn->audioInputs;
        const std::uint32_t outs = plugIn->audioOutputs;
        for (std::size_t k = 0; k < instances.size(); ++k) {
            Instance& i = instances[k];
            for (const LV2Port& port : plugIn->ports)
                if (port.kind == LV2Port::Kind::controlInput)
                    i.controls[port.index] = values[port.index].load(std::memory_order_relaxed);
            prepareAtoms(i);
            for (std::uint32_t p = 0; p < ins; ++p) {
                float* to = i.inputs[p].data();
                if (dualMono()) std::memcpy(to, in[k], frames * sizeof(float));
                else if (ins == 1 && n == 2)
                    for (std::uint32_t f = 0; f < frames; ++f) to[f] = 0.5f * (in[0][f] + in[1][f]);
                else std::memcpy(to, in[std::min(p, n - 1)], frames * sizeof(float));
            }
            lilv_instance_run(i.instance, frames);
            if (dualMono()) {
                std::memcpy(out[k], i.outputs[0].data(), frames * sizeof(float));
                continue;
            }
            for (std::uint32_t c = 0; c < n; ++c) {
                if (outs == 2 && n == 1)
                    for (std::uint32_t f = 0; f < frames; ++f) out[0][f] = 0.5f * (i.outputs[0][f] + i.outputs[1][f]);
                else std::memcpy(out[c], i.outputs[std::min(c, outs - 1)].data(), frames * sizeof(float));
            }
        }
        if (plugIn->latencyPort && !instances.empty()) {
            const float reported = instances.front().controls[*plugIn->latencyPort];
            latencyFrames.store(std::isfinite(reported) && reported > 0 ? reported : 0.0f, std::memory_order_relaxed);
        }
    }

    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, std::uint32_t frames,
                    AudioBufferList* output, const AURenderPullInputBlock* pull) noexcept {
        LV2RenderIO::Block block;
        if (const OSStatus status =
                LV2RenderIO::begin(block, prepared.load(std::memory_order_acquire), channels, maxFrames, flags, time,
                                   frames, output, pull, input.data(), fallback.data());
            status != AUStatus::noErr || block.channels == 0)
            return status;

        std::unique_lock lock(instanceMutex, std::try_to_lock);
        if (!lock) {
            // The main queue is changing the plug-in's state: this one block is heard dry.
            LV2RenderIO::passThrough(block, frames);
            return AUStatus::noErr;
        }
        runInstances(block.in, block.out, block.channels, frames);
        lock.unlock();

        LV2RenderIO::silenceUnlessFinite(block, frames);
        bypassFade.process(bypassed.load(std::memory_order_acquire), block.in, block.out, block.channels, frames);
        return AUStatus::noErr;
    }
};

LV2Unit::LV2Unit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                 std::shared_ptr<const LV2PlugInInfo> plugIn)
    : AudioUnit(description, options),
      inputs_(AUAudioUnitBusType::input, {std::make_shared<AUAudioUnitBus>(AudioFormat::standard(48000, 2))}),
      outputs_(AUAudioUnitBusType::output, {std::make_shared<AUAudioUnitBus>(AudioFormat::standard(48000, 2))}),
      state_(std::make_shared<State>(std::move(plugIn))) {
    setMaximumFramesToRender(maximumFrames);
    state_->build(48000, 2, maximumFrames);

    AudioUnit::setParameterTree(LV2PlugIns::makeParameterTree(state_->plugIn, state_->values.data(), state_));
    presets_ = LV2PlugIns::presets(*state_->plugIn);
}

LV2Unit::~LV2Unit() = default;

const std::string& LV2Unit::plugInURI() const noexcept {
    return state_->plugIn->uri;
}

bool LV2Unit::shouldBypassEffect() const {
    return AudioUnit::shouldBypassEffect();
}

void LV2Unit::setShouldBypassEffect(bool bypass) {
    AudioUnit::setShouldBypassEffect(bypass);
    state_->bypassed.store(bypass);
}

double LV2Unit::latency() const {
    const double rate = outputs_[0].format().sampleRate;
    return rate > 0 ? state_->latencyFrames.load(std::memory_order_relaxed) / rate : 0.0;
}

void LV2Unit::setParameterTree(std::shared_ptr<AUParameterTree>) {}

void LV2Unit::allocateRenderResources() {
    AudioUnit::allocateRenderResources();
    State& s = *state_;
    const AudioFormat& format = outputs_[0].format();
    const std::uint32_t channels = std::clamp<std::uint32_t>(format.channelCount, 1, maximumChannels);
    try {
        std::lock_guard lock(s.instanceMutex);
        s.prepared.store(false, std::memory_order_release);
        if (format.sampleRate != s.sampleRate || channels != s.channels || maximumFramesToRender() != s.maxFrames) {
            // New instances for the new format take over what the old ones kept.
            const auto kept = s.saveState();
            s.build(format.sampleRate, channels, maximumFramesToRender());
            if (kept) s.restoreState(*kept);
        }
        s.activate();
        s.bypassFade.prepare(format.sampleRate, 0, s.bypassed.load());
        s.prepared.store(true, std::memory_order_release);
    } catch (...) {
        AudioUnit::deallocateRenderResources();
        throw;
    }
}

void LV2Unit::deallocateRenderResources() {
    {
        std::lock_guard lock(state_->instanceMutex);
        state_->prepared.store(false, std::memory_order_release);
        state_->deactivate();
    }
    AudioUnit::deallocateRenderResources();
}

AUInternalRenderBlock LV2Unit::internalRenderBlock() {
    return [state = state_](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, AUAudioFrameCount frames,
                            std::int64_t, AudioBufferList* output, const AURenderEvent*,
                            const AURenderPullInputBlock* pull) { return state->render(flags, time, frames, output, pull); };
}

std::optional<PlistDictionary> LV2Unit::fullState() const {
    auto state = AudioUnit::fullState();
    if (!state) return state;
    state->insert_or_assign(stateURIKey, PlistValue(state_->plugIn->uri));
    std::lock_guard lock(state_->instanceMutex);
    if (const auto saved = state_->saveState()) state->insert_or_assign(statePlugInStateKey, PlistValue(*saved));
    return state;
}

void LV2Unit::setFullState(const std::optional<PlistDictionary>& state) {
    if (!state || !LV2PlugIns::mayRestore(*state, state_->plugIn->uri)) return;
    AudioUnit::setFullState(state);
    const auto saved = state->find(statePlugInStateKey);
    if (saved == state->end() || !saved->second.string()) return;
    std::lock_guard lock(state_->instanceMutex);
    state_->restoreState(*saved->second.string());
}

std::vector<AUAudioUnitPreset> LV2Unit::factoryPresets() const {
    return LV2PlugIns::factoryPresets(presets_);
}

void LV2Unit::setCurrentPreset(const std::optional<AUAudioUnitPreset>& preset) {
    AudioUnit::setCurrentPreset(preset);
    if (!preset || preset->number < 0 || static_cast<std::size_t>(preset->number) >= presets_.size()) return;
    const auto state = LV2PlugIns::presetState(presets_[static_cast<std::size_t>(preset->number)].first);
    if (!state) return;
    std::lock_guard lock(state_->instanceMutex);
    state_->restoreState(*state);
}

}  // namespace fw
