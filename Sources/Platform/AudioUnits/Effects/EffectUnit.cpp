// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/EffectUnit.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_map>

#include "Accelerate/BypassCrossfade.hpp"
#include "Accelerate/VectorOps.hpp"
#include "AudioUnits/AUAudioUnitBus.hpp"
#include "AudioUnits/RenderRecovery.hpp"
#include "Foundation/FlushDenormals.hpp"

namespace fw {

namespace {

// Beyond ±10 000 (+80 dBFS) nothing is sound any more; capping there keeps every kernel's arithmetic finite.
constexpr float hottestSample = 10000.0f;

// Wraps an effect kernel as an audio unit: it pulls input, bounds it, runs the kernel in place on
// the output and crossfades to the dry input when bypassed. Parameter writes pass through the
// tree's callbacks into atomics, which the kernel reads while rendering. The unit, those callbacks
// and the render block share one State. Rendering works only between allocateRenderResources() and
// deallocateRenderResources(); outside that span the block returns an error.
AudioFormat defaultFormat() { return AudioFormat::standard(48000, 2); }

// Units without a short text, such as the ratio of the dynamics processor, give nullopt.
std::optional<std::string> unitName(AudioUnitParameterUnit unit) {
    switch (unit) {
        case AudioUnitParameterUnit::percent: return "%";
        case AudioUnitParameterUnit::seconds: return "s";
        case AudioUnitParameterUnit::hertz: return "Hz";
        case AudioUnitParameterUnit::cents: return "cents";
        case AudioUnitParameterUnit::decibels: return "dB";
        case AudioUnitParameterUnit::octaves: return "octaves";
        case AudioUnitParameterUnit::milliseconds: return "ms";
        default: return std::nullopt;
    }
}

}  // namespace

EffectParameter effectParameter(AUParameterAddress address, std::string identifier, std::string name,
                                AudioUnitParameterUnit unit, AUValue minValue, AUValue maxValue, AUValue defaultValue) {
    return {AUParameterInfo{std::move(identifier), std::move(name), address, minValue, maxValue, unit, unitName(unit)},
            defaultValue};
}

// Held by shared_ptr, so a render block or parameter tree that a host keeps longer than the unit
// still finds it alive.
struct EffectUnit::State {
    State(std::unique_ptr<EffectKernel> k, std::size_t parameterCount)
        : kernel(std::move(k)), values(parameterCount) {}

    EffectParameters parameters() const noexcept { return {values.data(), values.size()}; }

    std::unique_ptr<EffectKernel> kernel;
    // Sized once in the constructor and never resized, as atomics cannot be moved.
    // EffectParameters points straight into it.
    std::vector<std::atomic<float>> values;
    std::atomic<bool> bypassed{false};
    /// The rate it is prepared for: what a host asks about its tail while it renders.
    std::atomic<double> sampleRate{48000};

    // Set on the main queue while nothing renders; `prepared` publishes them.
    std::atomic<bool> prepared{false};
    // Between 1 and maximumChannels once prepared; render() relies on that for its fixed-size
    // arrays.
    std::uint32_t channels = 0;
    std::uint32_t maxFrames = 0;
    std::vector<float> input;     // maximumChannels × maxFrames
    std::vector<float> fallback;  // output memory for a host that supplies none
    BypassCrossfade bypassFade;   // render thread, once prepared
    RenderRecovery recovery;

    // `prepared` is cleared first and set last, so if an allocation throws midway, render() goes
    // on answering `uninitialized`. The final release store pairs with the acquire load in
    // render(), which then sees all the sizes and buffers written here.
    void prepare(double sampleRate, std::uint32_t channelCount, std::uint32_t frames) {
        prepared.store(false, std::memory_order_release);
        channels = std::clamp<std::uint32_t>(channelCount, 1, maximumChannels);
        maxFrames = frames;
        this->sampleRate.store(sampleRate, std::memory_order_relaxed);
        input.assign(static_cast<std::size_t>(maximumChannels) * frames, 0.0f);
        fallback.assign(static_cast<std::size_t>(maximumChannels) * frames, 0.0f);
        kernel->prepare(parameters(), sampleRate, channels, frames);
        bypassFade.prepare(sampleRate, 0, bypassed.load());
        prepared.store(true, std::memory_order_release);
    }

    // Clears `prepared` before the buffers go, so a later render is turned away before it touches
    // them.
    void release() {
        prepared.store(false, std::memory_order_release);
        input = {};
        fallback = {};
        maxFrames = 0;
    }

    // Checks run from the missing source to the missing output, and each returns before anything
    // is pulled. The input copy stays untouched by the kernel, because it is also the dry signal
    // for the bypass.
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, std::uint32_t frames,
                    AudioBufferList* output, const AURenderPullInputBlock* pull) noexcept {
        if (!pull || !*pull) return AUStatus::noConnection;
        if (!prepared.load(std::memory_order_acquire)) return AUStatus::uninitialized;
        // Every buffer holds maxFrames samples per channel, so a longer block would run past its
        // end.
        if (frames == 0 || frames > maxFrames) return AUStatus::tooManyFramesToProcess;
        if (!output || output->numberBuffers == 0) return AUStatus::noErr;
        // Decaying tails and filter states end in denormal numbers, which many processors compute
        // far more slowly.
        FlushDenormals flushDenormals;

        // With six output buffers and two prepared channels, two are processed and the other four
        // are filled with silence below.
        const std::uint32_t n = std::min(output->numberBuffers, channels);
        float* in[maximumChannels] = {};
        AudioBuffer pulled[maximumChannels];
        for (std::uint32_t c = 0; c < n; ++c) {
            in[c] = input.data() + static_cast<std::size_t>(c) * maxFrames;
            // One channel per buffer at four bytes a sample: 512 frames make 2048 bytes.
            pulled[c] = {1, frames * 4u, in[c]};
        }
        AudioBufferList pullList{n, pulled};
        // A failed pull goes back to the caller as it is, with the output not yet written and the
        // kernel not advanced.
        if (const OSStatus status = (*pull)(flags, time, frames, 0, &pullList); status != AUStatus::noErr)
            return status;
        for (std::uint32_t c = 0; c < n; ++c) {
            // The source may have answered with memory of its own; the kernel reads a copy of ours.
            if (pulled[c].data != in[c]) {
                if (pulled[c].data) std::memcpy(in[c], pulled[c].data, frames * sizeof(float));
                else std::memset(in[c], 0, frames * sizeof(float));
            }
            VectorOps::clean(in[c], hottestSample, in[c], frames);
        }

        float* out[maximumChannels] = {};
        for (std::uint32_t b = 0; b < output->numberBuffers; ++b) {
            AudioBuffer& buffer = output->buffers[b];
            // Buffers below n always get memory here, since n is at most maximumChannels. One
            // beyond that limit may stay null, hence the check before it is silenced.
            if (!buffer.data && b < maximumChannels) buffer.data = fallback.data() + static_cast<std::size_t>(b) * maxFrames;
            buffer.dataByteSize = frames * 4u;
            if (b < n) out[b] = static_cast<float*>(buffer.data);
            else if (buffer.data) std::memset(buffer.data, 0, frames * sizeof(float));
        }
        for (std::uint32_t c = 0; c < n; ++c)
            if (out[c] != in[c]) std::memcpy(out[c], in[c], frames * sizeof(float));

        // A bypassed kernel keeps running, so that returning to it finds its delays and tails in step.
        kernel->process(parameters(), out, n, frames);
        // Silencing alone would not do: a NaN left in the kernel's state could spoil the following
        // blocks too, so the kernel starts afresh.
        if (recovery.silenceIfNotFinite(out, n, frames)) kernel->reset(parameters());
        // Comes last, so that a bypassed unit passes on the dry input even when the kernel's block
        // had to be silenced.
        bypassFade.process(bypassed.load(std::memory_order_acquire), in, out, n, frames);
        return AUStatus::noErr;
    }
};

// Builds one input and one output bus and a parameter tree whose callbacks work on State. A
// parameter's position in the table is its index in `values`, so kernels that look up by address
// need a table in address order.
EffectUnit::EffectUnit(const AudioComponentDescription& description, AudioComponentInstantiationOptions options,
                       const std::vector<EffectParameter>& parameters, std::unique_ptr<EffectKernel> kernel)
    : AudioUnit(description, options),
      inputs_(AUAudioUnitBusType::input, {std::make_shared<AUAudioUnitBus>(defaultFormat())}),
      outputs_(AUAudioUnitBusType::output, {std::make_shared<AUAudioUnitBus>(defaultFormat())}),
      state_(std::make_shared<State>(std::move(kernel), parameters.size())) {
    std::vector<std::shared_ptr<AUParameter>> children;
    // Shared by both callbacks. If an address occurs twice, emplace keeps the first position.
    auto indexOf = std::make_shared<std::unordered_map<AUParameterAddress, std::size_t>>();
    auto ranges = std::make_shared<std::vector<std::pair<AUValue, AUValue>>>();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const EffectParameter& p = parameters[i];
        children.push_back(AUParameterTree::createParameter(p.info));
        indexOf->emplace(p.info.address, i);
        ranges->emplace_back(p.info.minValue, p.info.maxValue);
        // A default outside its range is pulled to the nearest limit, so kernels start with values
        // in range.
        state_->values[i].store(std::clamp(p.defaultValue, p.info.minValue, p.info.maxValue));
    }
    auto tree = AUParameterTree::createTree(std::move(children));
    // Writes clamp to the parameter's range, as the platform's tree does; a NaN changes nothing.
    tree->setImplementorValueObserver([state = state_, indexOf, ranges](AUParameter& parameter, AUValue value) {
        const auto it = indexOf->find(parameter.address());
        if (it == indexOf->end() || std::isnan(value)) return;
        // A write of 150 to a range of 0 to 100 stores 100, and the provider below then reads back
        // 100.
        const auto [low, high] = (*ranges)[it->second];
        state->values[it->second].store(std::clamp(value, low, high), std::memory_order_relaxed);
    });
    tree->setImplementorValueProvider([state = state_, indexOf](const AUParameter& parameter) {
        const auto it = indexOf->find(parameter.address());
        return it == indexOf->end() ? AUValue{0} : state->values[it->second].load(std::memory_order_relaxed);
    });
    // The call names the base class because this class overrides setParameterTree() to do nothing;
    // unqualified, it would drop the tree.
    AudioUnit::setParameterTree(std::move(tree));
    setMaximumFramesToRender(maximumFrames);
}

EffectUnit::~EffectUnit() = default;

bool EffectUnit::shouldBypassEffect() const {
    return AudioUnit::shouldBypassEffect();
}

// The copy in State is what render() reads, since the render block has no access to the unit
// itself.
void EffectUnit::setShouldBypassEffect(bool bypass) {
    AudioUnit::setShouldBypassEffect(bypass);
    state_->bypassed.store(bypass);
}

// Takes the rate from the output bus, so it follows a format change even before resources are
// allocated.
double EffectUnit::latency() const {
    return state_->kernel->latency(state_->parameters(), outputs_[0].format().sampleRate);
}

std::uint64_t EffectUnit::silencedRenders() const {
    return state_->recovery.silencedBlocks();
}

// Uses the rate of the last prepare(), or 48000 before the first, and so does not touch the bus
// while rendering runs.
double EffectUnit::tailTime() const {
    return state_->kernel->tailTime(state_->parameters(), state_->sampleRate.load(std::memory_order_relaxed));
}

// Ignores any replacement: the constructor's tree is the one whose callbacks reach the stored
// values.
void EffectUnit::setParameterTree(std::shared_ptr<AUParameterTree>) {}

// The base goes first. If preparing State throws, the base is undone again and the exception
// passed on, so the unit does not stay half allocated.
void EffectUnit::allocateRenderResources() {
    AudioUnit::allocateRenderResources();
    const AudioFormat& format = outputs_[0].format();
    try {
        state_->prepare(format.sampleRate, format.channelCount, maximumFramesToRender());
    } catch (...) {
        AudioUnit::deallocateRenderResources();
        throw;
    }
}

// The reverse order of allocation: rendering is shut off before the base gives up its resources.
void EffectUnit::deallocateRenderResources() {
    state_->release();
    AudioUnit::deallocateRenderResources();
}

// Captures the State rather than `this`, so calling the block needs neither the unit nor a virtual
// call on it.
AUInternalRenderBlock EffectUnit::internalRenderBlock() {
    return [state = state_](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, AUAudioFrameCount frames,
                            std::int64_t, AudioBufferList* output, const AURenderEvent*,
                            const AURenderPullInputBlock* pull) {
        return state->render(flags, time, frames, output, pull);
    };
}

}  // namespace fw
