// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioMixerNode.hpp"

#include <cstring>
#include <vector>

#include "AudioEngine/ChannelMixing.hpp"
#include "AudioEngine/SampleRateConverter.hpp"
#include "AudioUnits/AUStatus.hpp"

namespace fw {

namespace {
// The widest output a mixer renders: the matrix mixer's whole output passes one.
constexpr std::uint32_t kMaximumOutputChannels = 128;
}  // namespace

// One connected input: scratch for its frames and, when its rate differs, a resampler.
struct AudioMixerNode::InputState {
    std::uint32_t channels = 0;
    std::vector<float> samples;  // channels × maximum frames
    std::vector<float*> pointers;
    std::vector<AudioBuffer> buffers;
    // Null means the input already runs at the output's rate; render() and soleDirectInput() both
    // choose their path by this.
    std::unique_ptr<SampleRateConverter> converter;

    // Channels lie one after another in samples, maximumFrames apart: with 2 channels and 4096
    // frames, channel 1 starts at index 4096. The pointers refer into that block, so samples must
    // not be resized afterwards.
    InputState(std::uint32_t channelCount, std::uint32_t maximumFrames)
        : channels(channelCount),
          samples(static_cast<std::size_t>(channelCount) * maximumFrames, 0.0f),
          pointers(channelCount),
          buffers(channelCount) {
        for (std::uint32_t c = 0; c < channels; ++c)
            pointers[c] = samples.data() + static_cast<std::size_t>(c) * maximumFrames;
    }
};

// Valid buses are 0 to 255, so a result of maximumInputs (256) means that all are taken; check for
// it before connecting.
std::uint32_t AudioMixerNode::nextAvailableInputBus() const {
    for (std::uint32_t bus = 0; bus < maximumInputs; ++bus)
        if (!isInputConnected(bus)) return bus;
    return maximumInputs;
}

// The deleter stored by make_shared still destroys an InputState although the pointer is returned
// as void. The casts in render(), soleDirectInput() and pullInto() rely on this exact type.
std::shared_ptr<void> AudioMixerNode::makeInputState(std::uint32_t, const AudioFormat& format) {
    auto state = std::make_shared<InputState>(format.channelCount, maximumFrames_);
    const double outputRate = outputFormat(0).sampleRate;
    // Only a differing rate needs a converter here. A differing channel count is left to
    // ChannelMixing::addConverted when the input is summed.
    if (format.sampleRate != outputRate) {
        state->converter =
            std::make_unique<SampleRateConverter>(format.sampleRate, outputRate, format.channelCount, maximumFrames_);
    }
    return state;
}

// Resetting the volume, rather than setting a target, makes the first slice start at the current
// volume instead of gliding there from an older one.
void AudioMixerNode::willStartRendering(std::uint32_t maximumFrames) {
    AudioNode::willStartRendering(maximumFrames);
    maximumFrames_ = maximumFrames;
    volume_.prepare(static_cast<float>(outputFormat(0).sampleRate), SmoothedValue::gainTimeConstant);
    volume_.reset(outputVolume());
}

// Takes one of two paths: a single matching input is rendered straight into the output, otherwise
// the output is cleared and the inputs are added one by one through their scratch. Both end in
// applyVolume(), so the volume acts once on the finished mix.
OSStatus AudioMixerNode::render(std::uint32_t, std::uint32_t frames, const AudioTimeStamp& time,
                                AudioBufferList& output) noexcept {
    const std::uint32_t outChannels = output.numberBuffers;
    float* outPointers[kMaximumOutputChannels];
    const std::uint32_t usable = std::min(outChannels, kMaximumOutputChannels);
    bool allWritable = true;
    for (std::uint32_t c = 0; c < usable; ++c) {
        outPointers[c] = static_cast<float*>(output.buffers[c].data);
        allWritable = allWritable && outPointers[c];
        // Four bytes per float sample: 512 frames give 2048 bytes.
        output.buffers[c].dataByteSize = frames * 4u;
    }
    std::uint32_t directBus = 0;
    // A null output buffer rules out the direct path: pullInput() would point it at scratch, and
    // pullInto() would then copy back to the null address.
    if (frames <= maximumFrames_ && allWritable && soleDirectInput(usable, directBus)) {
        pullInto(directBus, frames, time, outPointers);
        applyVolume(outPointers, usable, frames);
        return 0;
    }
    // addConverted() adds to what the buffers hold, so they must start at zero. Clearing before
    // the frame check also leaves silence behind when the slice is refused.
    for (std::uint32_t c = 0; c < usable; ++c)
        if (outPointers[c]) std::memset(outPointers[c], 0, frames * sizeof(float));
    if (frames > maximumFrames_) return AUStatus::tooManyFramesToProcess;
    for (std::uint32_t bus = 0; bus < renderInputCount(); ++bus) {
        auto* state = static_cast<InputState*>(inputState(bus));
        if (!state) continue;
        if (state->converter) {
            // The converter decides how many input frames it needs: 480 frames at 48 kHz take
            // about 441 from a 44.1 kHz input. Hence the pull uses n, not frames, and writes to
            // the converter's own channels.
            state->converter->convert(state->pointers.data(), frames, [&](std::uint32_t n, float* const* channels) {
                pullInto(bus, n, time, channels);
            });
        } else {
            pullInto(bus, frames, time, state->pointers.data());
        }
        ChannelMixing::addConverted(state->pointers.data(), state->channels, outPointers, usable, frames, 1.0f);
    }
    applyVolume(outPointers, usable, frames);
    return 0;
}

// Unconnected buses have no state and are skipped, so a lone input on bus 3 still qualifies; a
// second connected one ends the search. The bus argument may be written even when the result is
// false, so read it only after true.
bool AudioMixerNode::soleDirectInput(std::uint32_t outChannels, std::uint32_t& bus) const noexcept {
    // One input of the output's width at the output's rate: summing it into silence would only copy it.
    const InputState* sole = nullptr;
    for (std::uint32_t b = 0; b < renderInputCount(); ++b) {
        const auto* state = static_cast<const InputState*>(inputState(b));
        if (!state) continue;
        if (sole) return false;
        sole = state;
        bus = b;
    }
    return sole && !sole->converter && sole->channels == outChannels && outChannels > 0;
}

void AudioMixerNode::pullInto(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                              float* const* out) noexcept {
    auto* state = static_cast<InputState*>(inputState(bus));
    // The list is rebuilt for each pull because a source may have changed the pointers last time.
    // Its storage lives in the input state, which spares the render thread an allocation.
    for (std::uint32_t c = 0; c < state->channels; ++c) state->buffers[c] = {1, frames * 4u, out[c]};
    AudioBufferList list{state->channels, state->buffers.data()};
    pullInput(bus, frames, time, list);
    // A source may have pointed its buffers elsewhere.
    for (std::uint32_t c = 0; c < state->channels; ++c)
        if (state->buffers[c].data != out[c] && state->buffers[c].data)
            std::memcpy(out[c], state->buffers[c].data, frames * sizeof(float));
}

// The target is read once per slice, so a volume set during a slice is taken up by the next one.
// Once settled at 1.0 the samples are left untouched.
void AudioMixerNode::applyVolume(float* const* out, std::uint32_t channels, std::uint32_t frames) noexcept {
    volume_.setTarget(outputVolume());
    if (volume_.isSettled()) {
        if (volume_.value() != 1.0f)
            for (std::uint32_t c = 0; c < channels; ++c)
                if (out[c]) volume_.scale(out[c], frames);
        return;
    }
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Advance the gain once per frame, outside the channel loop: all channels share it, and a
        // stereo slice of 512 frames moves it 512 steps, not 1024.
        const float gain = volume_.next();
        for (std::uint32_t c = 0; c < channels; ++c)
            if (out[c]) out[c][i] *= gain;
    }
}

}  // namespace fw
