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

#include "Accelerate/VectorOps.hpp"
#include "AudioUnits/AUError.hpp"
#include "AudioUnits/LV2/LV2RenderIO.hpp"
#include "AudioUnits/LV2/LV2World.hpp"

namespace fw {
namespace {

// Runs one LV2 plug-in as an audio unit. State owns the plug-in's instances and a table of atomic
// port values, which the host, the state callbacks and the render thread share. Main-side work
// (building, activating, saving, restoring) holds instanceMutex, and the render merely tries that
// lock and plays the block dry if it is taken. Allocation rebuilds the instances when rate,
// channel count or block size changed, carries the plug-in's state across as text, activates them
// and sets prepared last. Each rendered block copies control values in, points the audio ports at
// its buffers, runs the plug-in and publishes its control outputs.
constexpr std::uint32_t maximumChannels = LV2RenderIO::maximumChannels;
// Size in bytes of each atom port's buffer, header included.
constexpr std::size_t atomCapacity = 8192;
constexpr const char* stateSubject = "urn:ferrowave:state";

// Lets a unique_ptr own a state, so the early returns in the save and restore paths release it
// through lilv.
struct LilvStateDeleter {
    void operator()(LilvState* state) const noexcept { lilv_state_free(state); }
};
using OwnedState = std::unique_ptr<LilvState, LilvStateDeleter>;

}  // namespace

// Held by shared_ptr, because render blocks outlive calls into the unit. The port lists below are
// filled in the order of plugIn->ports, and build() adds its buffers in that same order, so
// position p in a list and position p in an instance's buffers mean the same port.
struct LV2Unit::State : LV2RenderShell {
    explicit State(std::shared_ptr<const LV2PlugInInfo> p) : plugIn(std::move(p)), values(plugIn->ports.size()) {
        for (const LV2Port& port : plugIn->ports) {
            // Port indexes address this table directly, so each index must be below the number of
            // ports.
            values[port.index].store(port.defaultValue);
            if (port.kind == LV2Port::Kind::controlInput) controlInputs.push_back(port.index);
            if (port.kind == LV2Port::Kind::controlOutput) controlOutputs.push_back(port.index);
            if (port.kind == LV2Port::Kind::audioInput) audioInputs.push_back(port.index);
            if (port.kind == LV2Port::Kind::audioOutput) audioOutputs.push_back(port.index);
            if (port.kind == LV2Port::Kind::atomInput || port.kind == LV2Port::Kind::atomOutput)
                atomPorts.push_back(port.kind);
        }
    }

    // Frees the instances in the body, while the feature list and port buffers they were given
    // still exist; members are destroyed after it.
    ~State() { destroyInstances(); }

    // Must stay declared before values and savedValues, whose initialisers read its port count.
    std::shared_ptr<const LV2PlugInInfo> plugIn;
    // One value per port: what the host set for control inputs, what the plug-in said for outputs.
    std::vector<std::atomic<float>> values;
    std::vector<std::uint32_t> controlInputs, controlOutputs, audioInputs, audioOutputs;
    std::vector<LV2Port::Kind> atomPorts;
    std::atomic<float> latencyFrames{0};
    // What a state save reads the control values from (main queue).
    std::vector<float> savedValues = std::vector<float>(plugIn->ports.size());

    // Held by the main queue while it changes the plug-ins' state; the render only tries it.
    std::mutex instanceMutex;

    // Built on the main queue (or the loader) while nothing renders.
    struct Instance {
        // A plain pointer that moving or destroying an Instance does not free; destroyInstances()
        // does that.
        LilvInstance* instance = nullptr;
        // The plug-in reads and writes these plain floats during a run, while other threads touch
        // the atomics in values. Copying between the two once per block keeps a control steady
        // within the block.
        std::vector<float> controls;              // one per port
        std::vector<std::vector<float>> inputs;   // per audio input port, for a layout that mixes
        std::vector<std::vector<float>> outputs;  // per audio output port, for a layout that mixes
        // 64-bit words give the 8-byte alignment that atoms require.
        std::vector<std::vector<std::uint64_t>> atoms;
        // Where each audio input and output port is connected now (render thread).
        std::vector<const float*> inputAt, outputAt;
    };
    std::vector<Instance> instances;
    LV2World::Features features;
    bool active = false;
    double sampleRate = 0;

    // A mono-in, mono-out plug-in on a stereo layout gets two instances, one per channel, so left
    // and right stay separate instead of being mixed.
    bool dualMono() const noexcept {
        return plugIn->audioInputs == 1 && plugIn->audioOutputs == 1 && channels == 2;
    }

    // An active instance has to be deactivated before it is freed. Clearing the flag lets a later
    // activate() act on newly built instances.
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
        // Clamping turns 0 channels into 1 and 6 into 2. This comes before dualMono() below, whose
        // answer depends on the channel count.
        size(std::clamp<std::uint32_t>(channelCount, 1, maximumChannels), frames);
        LV2World& lv2 = LV2World::shared();
        lv2.makeFeatures(features, rate, frames);
        const std::size_t count = dualMono() ? 2 : 1;
        for (std::size_t k = 0; k < count; ++k) {
            Instance made;
            {
                // The world's lock covers the instantiation alone and is taken for each instance
                // in turn. Callers that hold instanceMutex take it first, so the order is
                // instanceMutex, then the world.
                const auto lock = lv2.lock();
                made.instance = lilv_plugin_instantiate(plugIn->plugin, rate, features.list.data());
            }
            if (!made.instance) {
                // If the second of two instances fails, the first is freed too, so a half-built
                // pair is never left behind.
                destroyInstances();
                throw AUError::status(AUStatus::failedInitialization);
            }
            made.controls.assign(plugIn->ports.size(), 0.0f);
            // Control values live outside the instances, so what the host set survives a rebuild.
            for (const LV2Port& port : plugIn->ports) made.controls[port.index] = values[port.index].load();
            for (const LV2Port& port : plugIn->ports) {
                void* buffer = nullptr;
                switch (port.kind) {
                    case LV2Port::Kind::controlInput:
                    case LV2Port::Kind::controlOutput: buffer = &made.controls[port.index]; break;
                    case LV2Port::Kind::audioInput:
                        // Growing the outer vector moves the inner ones but leaves their samples
                        // in place, so addresses connected earlier stay valid.
                        buffer = made.inputs.emplace_back(frames, 0.0f).data();
                        // Records the address connected below, so that connect() can tell at the
                        // first block whether the port has to move.
                        made.inputAt.push_back(static_cast<float*>(buffer));
                        break;
                    case LV2Port::Kind::audioOutput:
                        buffer = made.outputs.emplace_back(frames, 0.0f).data();
                        made.outputAt.push_back(static_cast<float*>(buffer));
                        break;
                    case LV2Port::Kind::atomInput:
                    case LV2Port::Kind::atomOutput:
                        buffer = made.atoms.emplace_back(atomCapacity / sizeof(std::uint64_t), 0).data();
                        break;
                    case LV2Port::Kind::unconnected: break;
                }
                // An unconnected port is explicitly given a null buffer.
                lilv_instance_connect_port(made.instance, port.index, buffer);
            }
            // Moving the Instance hands over its vectors' storage unchanged, so the connected
            // pointers still hold.
            instances.push_back(std::move(made));
        }
    }

    // Repeated calls do nothing, which keeps activate and deactivate paired for the plug-in as LV2
    // demands.
    void activate() {
        if (active) return;
        for (Instance& i : instances) lilv_instance_activate(i.instance);
        active = true;
    }

    // The instances stay built, so their state can still be saved, and a later allocation with the
    // same format merely activates them again.
    void deactivate() {
        if (!active) return;
        for (Instance& i : instances) lilv_instance_deactivate(i.instance);
        active = false;
    }

    // --- State (main queue, instanceMutex held) -----------------------------------------------------------

    std::optional<std::string> saveState() {
        // With no state text, a rebuild still keeps the control values, since those are in values.
        if (!plugIn->hasState || instances.empty()) return std::nullopt;
        LV2World& lv2 = LV2World::shared();
        const auto lock = lv2.lock();
        // The first instance speaks for both of a dual-mono pair; restore() later gives its state
        // to each. Control values come through portValue().
        OwnedState state{lilv_state_new_from_instance(
            plugIn->plugin, instances.front().instance, lv2.mapFeature(), nullptr, nullptr, nullptr, nullptr,
            &State::portValue, this, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features.list.data())};
        if (!state) return std::nullopt;
        char* text = lilv_state_to_string(lv2.world(), lv2.mapFeature(), lv2.unmapFeature(), state.get(),
                                          stateSubject, nullptr);
        if (!text) return std::nullopt;
        std::string saved(text);
        // lilv allocated the text, so lilv must free it once it is copied.
        lilv_free(text);
        return saved;
    }

    // Port values in the state arrive through setPortValue() and land in the shared table, not in
    // the instance's buffers; the next block copies them in.
    void restore(const LilvState* state) {
        for (Instance& i : instances)
            lilv_state_restore(state, i.instance, &State::setPortValue, this, 0, features.list.data());
    }

    bool restoreState(const std::string& text) {
        // Checked before parsing, because the reader recurses into nested nodes and takes a C
        // string, which would end at a NUL.
        if (!LV2PlugIns::isReadableStateText(text)) return false;
        LV2World& lv2 = LV2World::shared();
        OwnedState state;
        {
            // The lock covers the parsing and is released before the plug-in's own restore code
            // runs.
            const auto lock = lv2.lock();
            state.reset(lilv_state_new_from_string(lv2.world(), lv2.mapFeature(), text.c_str()));
        }
        if (!state) return false;
        restore(state.get());
        return true;
    }

    static const void* portValue(const char* symbol, void* self, std::uint32_t* size, std::uint32_t* type) {
        auto* state = static_cast<State*>(self);
        for (const LV2Port& port : state->plugIn->ports) {
            if (port.kind != LV2Port::Kind::controlInput || port.symbol != symbol) continue;
            *size = sizeof(float);
            *type = LV2World::shared().map(LV2_ATOM__Float);
            // lilv receives a pointer, which has to stay valid after this function returns. A
            // local would be gone by then, so each port has its own slot.
            float& saved = state->savedValues[port.index];
            saved = state->values[port.index].load(std::memory_order_relaxed);
            return &saved;
        }
        *size = 0;
        *type = 0;
        // An unknown symbol, or one that is not a control input, yields no value.
        return nullptr;
    }

    static void setPortValue(const char* symbol, void* self, const void* value, std::uint32_t size,
                             std::uint32_t type) {
        auto* state = static_cast<State*>(self);
        LV2PlugIns::setControlFromState(*state->plugIn, state->values.data(), symbol, value, size, type);
    }

    // --- Render ---------------------------------------------------------------------------------------

    void prepareAtoms(Instance& i) noexcept {
        for (std::size_t a = 0; a < atomPorts.size(); ++a) {
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(i.atoms[a].data());
            // An input is an empty sequence; an output offers the whole buffer.
            const bool input = atomPorts[a] == LV2Port::Kind::atomInput;
            sequence->atom.type = input ? features.sequenceType : features.chunkType;
            sequence->atom.size =
                input ? sizeof(LV2_Atom_Sequence_Body) : static_cast<std::uint32_t>(atomCapacity - sizeof(LV2_Atom));
            sequence->body.unit = 0;
            sequence->body.pad = 0;
        }
    }

    // connect_port is real-time safe; it is called only when a buffer moved since the last block.
    static void connect(Instance& i, std::uint32_t port, std::vector<const float*>& at, std::size_t p,
                        const float* buffer) noexcept {
        // at[p] must always mirror the real connection; a stale entry would leave the plug-in on
        // an old buffer.
        if (at[p] == buffer) return;
        at[p] = buffer;
        lilv_instance_connect_port(i.instance, port, const_cast<float*>(buffer));
    }

    // Fits n host channels (1 or 2) to the plug-in's ports. Two inputs fed from one channel both
    // read it, and one output played on two channels is copied to the second.
    void runInstances(float* const* in, float* const* out, std::uint32_t n, std::uint32_t frames) noexcept {
        const std::uint32_t ins = plugIn->audioInputs;
        const std::uint32_t outs = plugIn->audioOutputs;
        const bool split = dualMono();
        // A mono input fed from two channels hears their mean; a stereo output played on one channel, its mix.
        const bool mixIn = !split && ins == 1 && n == 2;
        const bool mixOut = outs == 2 && n == 1;
        // Split per channel, an instance whose channel the host did not ask for stays idle.
        const std::size_t running = split ? std::min<std::size_t>(instances.size(), n) : instances.size();
        for (std::size_t k = 0; k < running; ++k) {
            Instance& i = instances[k];
            for (const std::uint32_t port : controlInputs)
                i.controls[port] = values[port].load(std::memory_order_relaxed);
            prepareAtoms(i);
            for (std::uint32_t p = 0; p < ins; ++p) {
                if (mixIn) {
                    float* to = i.inputs[p].data();
                    // Halving keeps the level: samples 1.0 and 0.5 become 0.75, and two full-scale
                    // channels do not exceed full scale.
                    for (std::uint32_t f = 0; f < frames; ++f) to[f] = 0.5f * (in[0][f] + in[1][f]);
                    connect(i, audioInputs[p], i.inputAt, p, to);
                } else {
                    // A split instance k reads channel k. Otherwise port p reads channel p, held
                    // to the last one: with n = 1, port 1 reads channel 0.
                    connect(i, audioInputs[p], i.inputAt, p, split ? in[k] : in[std::min(p, n - 1)]);
                }
            }
            // A mixed-down output needs buffers of its own, as the host gave one channel for two
            // ports. The other layouts write straight into the host's buffers.
            for (std::uint32_t p = 0; p < outs; ++p)
                connect(i, audioOutputs[p], i.outputAt, p, mixOut ? i.outputs[p].data() : split ? out[k] : out[p]);
            lilv_instance_run(i.instance, frames);
            if (mixOut)
                for (std::uint32_t f = 0; f < frames; ++f) out[0][f] = 0.5f * (i.outputs[0][f] + i.outputs[1][f]);
            else if (!split && outs < n)
                for (std::uint32_t c = outs; c < n; ++c) std::memcpy(out[c], out[outs - 1], frames * sizeof(float));
        }
        if (instances.empty()) return;
        const Instance& first = instances.front();
        // Meters and the like come from the first instance, also for a dual-mono pair.
        for (const std::uint32_t port : controlOutputs) values[port].store(first.controls[port], std::memory_order_relaxed);
        if (plugIn->latencyPort) {
            const float reported = first.controls[*plugIn->latencyPort];
            // A NaN, infinite or negative report counts as no latency, so -3 gives 0 while 64
            // stays 64.
            latencyFrames.store(std::isfinite(reported) && reported > 0 ? reported : 0.0f, std::memory_order_relaxed);
        }
    }

    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, std::uint32_t frames,
                    AudioBufferList* output, const AURenderPullInputBlock* pull) noexcept {
        return LV2RenderShell::render(flags, time, frames, output, pull, [this](LV2RenderIO::Block& block, std::uint32_t n) {
            // The lock is held until the run ends, so a state change waits for the current block,
            // whereas the render never waits.
            std::unique_lock lock(instanceMutex, std::try_to_lock);
            if (!lock) {
                // The main queue is changing the plug-in's state: this one block is heard dry.
                LV2RenderIO::passThrough(block, n);
                return Heard::dry;
            }
            runInstances(block.in, block.out, block.channels, n);
            return Heard::wet;
        });
    }
};

// The base takes a copy of plugIn before State receives the moved pointer. Instances are built at
// once for a provisional 48 kHz stereo format, so state can be saved or restored before resources
// are allocated.
LV2Unit::LV2Unit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                 std::shared_ptr<const LV2PlugInInfo> plugIn)
    : LV2UnitBase(description, options, plugIn), state_(std::make_shared<State>(std::move(plugIn))) {
    setMaximumFramesToRender(maximumFrames);
    state_->build(48000, 2, maximumFrames);
    adopt(state_, state_->values.data());
}

LV2Unit::~LV2Unit() = default;

// An index beyond the ports reads as 0.
float LV2Unit::portValue(std::uint32_t index) const noexcept {
    return index < state_->values.size() ? state_->values[index].load(std::memory_order_relaxed) : 0.0f;
}

double LV2Unit::latencyFrames() const {
    return state_->latencyFrames.load(std::memory_order_relaxed);
}

// Throws when instances cannot be made. The base's resources are then released again, and prepared
// stays false because it was cleared before the rebuild.
void LV2Unit::allocateRenderResources() {
    AudioUnit::allocateRenderResources();
    State& s = *state_;
    const AudioFormat& format = outputs_[0].format();
    const std::uint32_t channels = std::clamp<std::uint32_t>(format.channelCount, 1, maximumChannels);
    try {
        std::lock_guard lock(s.instanceMutex);
        s.prepared.store(false, std::memory_order_release);
        // With an unchanged format the existing instances are kept, which spares a save and
        // restore.
        if (format.sampleRate != s.sampleRate || channels != s.channels || maximumFramesToRender() != s.maxFrames) {
            // New instances for the new format take over what the old ones kept.
            const auto kept = s.saveState();
            s.build(format.sampleRate, channels, maximumFramesToRender());
            // Done before activation, so the new instances have their state when they start.
            if (kept) s.restoreState(*kept);
        }
        s.activate();
        s.bypassFade.prepare(format.sampleRate, 0, s.bypassed.load());
        // Set last, once instances and fade are ready for the render thread.
        s.prepared.store(true, std::memory_order_release);
    } catch (...) {
        AudioUnit::deallocateRenderResources();
        throw;
    }
}

void LV2Unit::deallocateRenderResources() {
    {
        // Waits for a block in progress, so no instance is deactivated in the middle of a run.
        std::lock_guard lock(state_->instanceMutex);
        state_->prepared.store(false, std::memory_order_release);
        state_->deactivate();
    }
    AudioUnit::deallocateRenderResources();
}

AUInternalRenderBlock LV2Unit::internalRenderBlock() {
    // Captures the shared state rather than the unit, so a block still held by the host stays
    // valid after the unit is destroyed.
    return [state = state_](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, AUAudioFrameCount frames,
                            std::int64_t, AudioBufferList* output, const AURenderEvent*,
                            const AURenderPullInputBlock* pull) { return state->render(flags, time, frames, output, pull); };
}

// Holding the lock keeps the plug-in from running while it is saved; a block rendered meanwhile is
// heard dry.
std::optional<std::string> LV2Unit::plugInState() const {
    std::lock_guard lock(state_->instanceMutex);
    return state_->saveState();
}

// Returns false, with the plug-in untouched, when the text is refused or cannot be parsed.
bool LV2Unit::restorePlugInState(const std::string& text) {
    std::lock_guard lock(state_->instanceMutex);
    return state_->restoreState(text);
}

}  // namespace fw
