// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/MatrixMixerUnit.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Accelerate/SmoothedValue.hpp"
#include "AudioUnits/AUAudioUnitBus.hpp"
#include "AudioUnits/AUError.hpp"

namespace fw {

namespace {
// Mixes stereo input buses into one output bus through a matrix of smoothed gains. Parameter
// setters store targets as atomics in a State object that the render block shares; each render
// moves the path gains toward those targets, adds the scaled inputs into cleared outputs and then
// applies the output gains. Allocating render resources sizes the sample buffers and gains, so it
// has to come before rendering. Changing the number of input buses replaces the vectors the render
// reads, and is refused while those resources are allocated.
AudioFormat stereo() { return AudioFormat::standard(48000, 2); }
}  // namespace

// Shared between the unit and its render blocks. The control values are independent atomics, so
// relaxed access is enough: a render may see one new value before another, and the smoothing
// covers the step. The vectors themselves are not protected, so they may be replaced only while
// nothing renders.
struct MatrixMixerUnit::State {
    std::uint32_t buses = 1;
    std::atomic<float> master{1.0f};
    std::vector<std::atomic<float>> inputVolume;   // 2 · buses
    std::vector<std::atomic<float>> outputVolume;  // maximumOutputChannels
    std::vector<std::atomic<float>> enable;        // buses
    std::vector<std::atomic<float>> crosspoint;    // (2 · buses) × maximumOutputChannels

    // Render state, sized at allocation: the gains as the render thread moves them.
    std::uint32_t maxFrames = 0;
    std::vector<float> inputSamples;
    std::vector<AudioBuffer> inputBuffers;
    std::vector<float> outputSamples;
    std::vector<SmoothedValue> pathGain;    // per crosspoint: enable · input volume · crosspoint
    std::vector<SmoothedValue> outputGain;  // per output channel: master · output volume

    // Atomics can be neither copied nor moved, so each vector is built anew instead of resized.
    // This puts volumes and enables back to 1 and leaves crosspoints at 0; only master keeps its
    // value.
    void resize(std::uint32_t busCount) {
        buses = busCount;
        inputVolume = std::vector<std::atomic<float>>(2 * busCount);
        outputVolume = std::vector<std::atomic<float>>(maximumOutputChannels);
        enable = std::vector<std::atomic<float>>(busCount);
        crosspoint = std::vector<std::atomic<float>>(2 * static_cast<std::size_t>(busCount) * maximumOutputChannels);
        for (auto& v : inputVolume) v.store(1.0f);
        for (auto& v : outputVolume) v.store(1.0f);
        for (auto& v : enable) v.store(1.0f);
    }

    // Crosspoints lie row by row, one row of maximumOutputChannels per input channel: input 3 to
    // output 5 is index 3 · 128 + 5 = 389. pathGain uses the same layout.
    std::atomic<float>& at(std::uint32_t in, std::uint32_t out) {
        return crosspoint[static_cast<std::size_t>(in) * maximumOutputChannels + out];
    }

    // Two neighbouring input channels share one enable: channels 4 and 5 both read enable[2]. The
    // enable value is a factor like the others, so 0 silences the bus and 1 leaves it alone.
    float pathTarget(std::uint32_t in, std::uint32_t out) {
        return enable[in / 2].load(std::memory_order_relaxed) * inputVolume[in].load(std::memory_order_relaxed) *
               at(in, out).load(std::memory_order_relaxed);
    }

    /// Starts every gain where its value stands now, so that the first render does not fade in.
    void prepareGains(float sampleRate) {
        pathGain.assign(2 * static_cast<std::size_t>(buses) * maximumOutputChannels, SmoothedValue{});
        outputGain.assign(maximumOutputChannels, SmoothedValue{});
        for (std::uint32_t i = 0; i < 2 * buses; ++i)
            for (std::uint32_t k = 0; k < maximumOutputChannels; ++k) {
                SmoothedValue& gain = path(i, k);
                gain.prepare(sampleRate, SmoothedValue::gainTimeConstant);
                gain.reset(pathTarget(i, k));
            }
        for (std::uint32_t k = 0; k < maximumOutputChannels; ++k) {
            outputGain[k].prepare(sampleRate, SmoothedValue::gainTimeConstant);
            outputGain[k].reset(master.load() * outputVolume[k].load());
        }
    }

    // Runs on the render thread and uses only storage sized by allocateRenderResources. It relies
    // on frames being no larger than maxFrames, since each channel has exactly that much room.
    OSStatus render(AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, std::uint32_t frames,
                    AudioBufferList* output, const AURenderPullInputBlock* pull) noexcept {
        // Without an output list there is nothing to fill, which counts as success; a missing pull
        // block is reported before any output is touched.
        if (!output) return AUStatus::noErr;
        if (!pull || !*pull) return AUStatus::noConnection;
        const std::uint32_t outChannels = std::min(output->numberBuffers, maximumOutputChannels);
        for (std::uint32_t k = 0; k < outChannels; ++k) {
            AudioBuffer& b = output->buffers[k];
            // A caller may leave a data pointer null to be given memory: channel k then gets its
            // own stretch of outputSamples.
            if (!b.data) b.data = outputSamples.data() + static_cast<std::size_t>(k) * maxFrames;
            b.dataByteSize = frames * 4u;
            // The paths add into the output, so it must start at zero; this also gives silence
            // when no bus contributes.
            std::memset(b.data, 0, frames * sizeof(float));
        }
        for (std::uint32_t bus = 0; bus < buses; ++bus) {
            // Every path of the bus moves toward its new gain; a disabled bus is pulled until its paths
            // have faded out, and then no more.
            bool audible = enable[bus].load(std::memory_order_relaxed) != 0.0f;
            for (std::uint32_t i = 2 * bus; i < 2 * bus + 2; ++i)
                for (std::uint32_t k = 0; k < outChannels; ++k) {
                    SmoothedValue& gain = path(i, k);
                    // Every path needs its new target, so the loop runs to the end even once the
                    // bus is known to be audible.
                    gain.setTarget(pathTarget(i, k));
                    audible = audible || !gain.isSettledAt(0.0f);
                }
            if (!audible) continue;
            // Each input channel owns maxFrames samples: with 512 frames, bus 3 has its left
            // channel at 6 · 512 = 3072 and its right at 3584.
            float* left = inputSamples.data() + static_cast<std::size_t>(2 * bus) * maxFrames;
            float* right = left + maxFrames;
            AudioBuffer* pair = inputBuffers.data() + 2 * bus;
            // Filled in again for each render, because the pull block may have put its own data
            // pointers here last time.
            pair[0] = {1, frames * 4u, left};
            pair[1] = {1, frames * 4u, right};
            AudioBufferList list{2, pair};
            // A bus whose source fails adds nothing to this render, while the remaining buses are
            // still mixed.
            if ((*pull)(flags, time, frames, bus, &list) != AUStatus::noErr) continue;
            // Read back from the list after the pull, since the source may have supplied its own
            // buffers instead of filling ours.
            const float* in[2] = {static_cast<const float*>(pair[0].data), static_cast<const float*>(pair[1].data)};
            for (std::uint32_t side = 0; side < 2; ++side) {
                const std::uint32_t i = 2 * bus + side;
                for (std::uint32_t k = 0; k < outChannels; ++k) {
                    SmoothedValue& gain = path(i, k);
                    // A path resting at zero would add only silence, so most of a sparse matrix
                    // costs no more than this test.
                    if (gain.isSettledAt(0.0f) || !in[side]) continue;
                    gain.scaleAdding(in[side], static_cast<float*>(output->buffers[k].data), frames);
                }
            }
        }
        const float m = master.load(std::memory_order_relaxed);
        for (std::uint32_t k = 0; k < outChannels; ++k) {
            SmoothedValue& gain = outputGain[k];
            gain.setTarget(m * outputVolume[k].load(std::memory_order_relaxed));
            // Output gain is applied once, to the finished sum. A gain resting at 1 would change
            // nothing and is skipped.
            if (!gain.isSettledAt(1.0f)) gain.scale(static_cast<float*>(output->buffers[k].data), frames);
        }
        return AUStatus::noErr;
    }

private:
    SmoothedValue& path(std::uint32_t in, std::uint32_t out) noexcept {
        return pathGain[static_cast<std::size_t>(in) * maximumOutputChannels + out];
    }
};

void MatrixMixerUnit::registerComponent() {
    // The static local makes later calls do nothing and is initialised safely when several threads
    // arrive at once.
    static const bool registered = AudioUnit::registerSubclass<MatrixMixerUnit>(description, "Apple: AUMatrixMixer", 1);
    (void)registered;
}

// The input array starts empty, and resizeInputs then gives it one bus. That call needs state_ to
// exist already, as it sizes the State too.
MatrixMixerUnit::MatrixMixerUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : AudioUnit(d, options),
      inputs_(AUAudioUnitBusType::input),
      outputs_(AUAudioUnitBusType::output, {std::make_shared<AUAudioUnitBus>(stereo())}),
      state_(std::make_shared<State>()) {
    resizeInputs(1);
}

MatrixMixerUnit::~MatrixMixerUnit() = default;

// Replaces the buses and the State vectors together so that their counts agree. The new buses have
// the default format, and the mixer settings fall back as described at State::resize. The caller
// must make sure that nothing is rendering.
void MatrixMixerUnit::resizeInputs(std::uint32_t buses) {
    std::vector<std::shared_ptr<AUAudioUnitBus>> busses;
    for (std::uint32_t i = 0; i < buses; ++i) busses.push_back(std::make_shared<AUAudioUnitBus>(stereo()));
    inputs_.replaceBusses(std::move(busses));
    state_->resize(buses);
}

// The element is ignored, since both properties belong to the whole scope or unit. An error leaves
// value untouched.
OSStatus MatrixMixerUnit::getProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement,
                                      AudioUnitPropertyValue& value) const {
    if (property == AudioUnitProperty::elementCount) {
        if (scope == AudioUnitScopes::input) value = static_cast<std::uint32_t>(state_->buses);
        else if (scope == AudioUnitScopes::output || scope == AudioUnitScopes::global) value = std::uint32_t{1};
        else return AUStatus::invalidScope;
        return AUStatus::noErr;
    }
    if (property == AudioUnitProperty::meteringMode) {
        value = std::uint32_t{metering_};
        return AUStatus::noErr;
    }
    return AUStatus::invalidProperty;
}

OSStatus MatrixMixerUnit::setProperty(AudioUnitPropertyID property, AudioUnitScope scope, AudioUnitElement,
                                      const AudioUnitPropertyValue& value) {
    // Null when the variant holds another type, which each property below answers with
    // invalidPropertyValue.
    const auto* number = std::get_if<std::uint32_t>(&value);
    if (property == AudioUnitProperty::elementCount) {
        if (!number) return AUStatus::invalidPropertyValue;
        if (scope == AudioUnitScopes::output) return *number == 1 ? AUStatus::noErr : AUStatus::invalidPropertyValue;
        if (scope != AudioUnitScopes::input) return AUStatus::invalidScope;
        if (*number == 0 || *number > maximumInputBuses) return AUStatus::invalidPropertyValue;
        // Checked after the range, so a bad count is reported as such even while resources are
        // allocated.
        if (renderResourcesAllocated()) return AUStatus::initialized;
        // Setting the present count again must not rebuild anything, or it would wipe the volumes
        // and crosspoints.
        if (*number != state_->buses) resizeInputs(*number);
        return AUStatus::noErr;
    }
    if (property == AudioUnitProperty::meteringMode) {
        if (!number) return AUStatus::invalidPropertyValue;
        metering_ = *number != 0;
        return AUStatus::noErr;
    }
    return AUStatus::invalidProperty;
}

// Stores a target only; the audible gain follows in later renders. The element is checked against
// the current bus count before it indexes a vector.
OSStatus MatrixMixerUnit::setParameter(AudioUnitParameterID parameter, AudioUnitScope scope,
                                       AudioUnitElement element, AUValue value) {
    State& s = *state_;
    if (parameter == enableParameter) {
        if (scope != AudioUnitScopes::input) return AUStatus::invalidScope;
        if (element >= s.buses) return AUStatus::invalidElement;
        s.enable[element].store(value, std::memory_order_relaxed);
        return AUStatus::noErr;
    }
    if (parameter != volumeParameter) return AUStatus::invalidParameter;
    switch (scope) {
        case AudioUnitScopes::global: {
            // Tested before the element is split: masterElement would otherwise decode to input
            // 65535 and output 65535 and be refused.
            if (element == masterElement) {
                s.master.store(value, std::memory_order_relaxed);
                return AUStatus::noErr;
            }
            // The upper 16 bits hold the input channel and the lower 16 the output channel:
            // 0x00030005 is input 3 to output 5.
            const std::uint32_t in = element >> 16, out = element & 0xFFFF;
            if (in >= 2 * s.buses || out >= maximumOutputChannels) return AUStatus::invalidElement;
            s.at(in, out).store(value, std::memory_order_relaxed);
            return AUStatus::noErr;
        }
        case AudioUnitScopes::input:
            if (element >= 2 * s.buses) return AUStatus::invalidElement;
            s.inputVolume[element].store(value, std::memory_order_relaxed);
            return AUStatus::noErr;
        case AudioUnitScopes::output:
            if (element >= maximumOutputChannels) return AUStatus::invalidElement;
            s.outputVolume[element].store(value, std::memory_order_relaxed);
            return AUStatus::noErr;
        default: return AUStatus::invalidScope;
    }
}

// Decodes scope and element exactly as setParameter does, so the two must change together. It
// returns the stored target, not the gain the smoothing has reached, and leaves value untouched on
// error.
OSStatus MatrixMixerUnit::getParameter(AudioUnitParameterID parameter, AudioUnitScope scope,
                                       AudioUnitElement element, AUValue& value) const {
    State& s = *state_;
    if (parameter == enableParameter) {
        if (scope != AudioUnitScopes::input) return AUStatus::invalidScope;
        if (element >= s.buses) return AUStatus::invalidElement;
        value = s.enable[element].load(std::memory_order_relaxed);
        return AUStatus::noErr;
    }
    if (parameter != volumeParameter) return AUStatus::invalidParameter;
    switch (scope) {
        case AudioUnitScopes::global: {
            if (element == masterElement) {
                value = s.master.load(std::memory_order_relaxed);
                return AUStatus::noErr;
            }
            const std::uint32_t in = element >> 16, out = element & 0xFFFF;
            if (in >= 2 * s.buses || out >= maximumOutputChannels) return AUStatus::invalidElement;
            value = s.at(in, out).load(std::memory_order_relaxed);
            return AUStatus::noErr;
        }
        case AudioUnitScopes::input:
            if (element >= 2 * s.buses) return AUStatus::invalidElement;
            value = s.inputVolume[element].load(std::memory_order_relaxed);
            return AUStatus::noErr;
        case AudioUnitScopes::output:
            if (element >= maximumOutputChannels) return AUStatus::invalidElement;
            value = s.outputVolume[element].load(std::memory_order_relaxed);
            return AUStatus::noErr;
        default: return AUStatus::invalidScope;
    }
}

void MatrixMixerUnit::allocateRenderResources() {
    AudioUnit::allocateRenderResources();
    State& s = *state_;
    // Set first, because the buffer sizes below and the channel offsets in render depend on it.
    // Two buses at 512 frames need 4 · 512 = 2048 input samples.
    s.maxFrames = maximumFramesToRender();
    s.inputSamples.assign(2 * static_cast<std::size_t>(s.buses) * s.maxFrames, 0.0f);
    s.inputBuffers.assign(2 * static_cast<std::size_t>(s.buses), AudioBuffer{});
    // Sized for the maximum channel count, so any number of null output buffers that render
    // accepts finds room.
    s.outputSamples.assign(static_cast<std::size_t>(maximumOutputChannels) * s.maxFrames, 0.0f);
    // Comes last to take up the parameter values set so far.
    s.prepareGains(static_cast<float>(outputs_[0].format().sampleRate));
}

// State keeps its buffers; the next allocation sizes and clears them again.
void MatrixMixerUnit::deallocateRenderResources() {
    AudioUnit::deallocateRenderResources();
}

AUInternalRenderBlock MatrixMixerUnit::internalRenderBlock() {
    // Captures the shared State and not the unit, so a block still held elsewhere keeps its data
    // alive after the unit is gone. Parameter changes arrive through the atomics, so the event
    // list is not read.
    return [state = state_](AudioUnitRenderActionFlags* flags, const AudioTimeStamp* time, AUAudioFrameCount frames,
                            std::int64_t, AudioBufferList* output, const AURenderEvent*,
                            const AURenderPullInputBlock* pull) { return state->render(flags, time, frames, output, pull); };
}

}  // namespace fw
