// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioEngine/AudioUnitNode.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fw {

namespace {
// Channels the bypass crossfade keeps of the unit's input; wider inputs pass their first ones.
constexpr std::uint32_t kMaximumChannels = 16;
}  // namespace

AudioUnitNode::AudioUnitNode(std::shared_ptr<AudioUnit> unit) : unit_(std::move(unit)) {
    // The unit calls this from inside its render() to fetch input. During a crossfade it also
    // copies bus 0 aside before returning, since the unit may then process the buffers in place.
    // The block captures this, so the node must stay at its address.
    pullBlock_ = [this](AudioUnitRenderActionFlags*, const AudioTimeStamp* time, AUAudioFrameCount frames,
                        std::int64_t bus, AudioBufferList* input) -> OSStatus {
        if (!input) return 0;
        const OSStatus status =
            pullInput(static_cast<std::uint32_t>(bus), frames, time ? *time : AudioTimeStamp{}, *input);
        if (keepingDry_ && bus == 0 && frames <= maximumFrames_) {
            dryChannels_ = std::min(input->numberBuffers, kMaximumChannels);
            for (std::uint32_t c = 0; c < dryChannels_; ++c) {
                float* kept = dry_.data() + static_cast<std::size_t>(c) * maximumFrames_;
                if (const auto* data = static_cast<const float*>(input->buffers[c].data))
                    std::memcpy(kept, data, frames * sizeof(float));
                else
                    std::memset(kept, 0, frames * sizeof(float));
            }
        }
        return status;
    };
}

// Covers a node destroyed without didStopRendering(), so a shared unit that outlives it does not
// keep its render resources.
AudioUnitNode::~AudioUnitNode() {
    if (unit_ && unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
}

std::uint32_t AudioUnitNode::numberOfInputs() const {
    return static_cast<std::uint32_t>(unit_->inputBusses().count());
}

std::uint32_t AudioUnitNode::numberOfOutputs() const {
    return static_cast<std::uint32_t>(unit_->outputBusses().count());
}

// A bus the unit lacks is passed over; if setFormat() throws, the exception goes on to the caller
// and the connection is not made.
void AudioUnitNode::willConnectInput(std::uint32_t bus, const AudioFormat& format) {
    if (bus < unit_->inputBusses().count()) unit_->inputBusses()[bus].setFormat(format);
}

void AudioUnitNode::willConnectOutput(std::uint32_t bus, const AudioFormat& format) {
    if (bus < unit_->outputBusses().count()) unit_->outputBusses()[bus].setFormat(format);
}

void AudioUnitNode::willStartRendering(std::uint32_t maximumFrames) {
    AudioNode::willStartRendering(maximumFrames);
    if (!unit_->renderResourcesAllocated()) {
        // Sized for the engine's slices while it renders, never beyond what the unit itself can take.
        unitMaximumFrames_ = unit_->maximumFramesToRender();
        // Set before allocating, so the resources match it: a unit limit of 4096 with engine
        // slices of 512 gives 512, while a limit of 1024 with slices of 4096 stays 1024.
        unit_->setMaximumFramesToRender(std::min(*unitMaximumFrames_, maximumFrames));
        // A failed start must not leave the unit with the reduced limit, as its owner may use it
        // again elsewhere.
        try {
            unit_->allocateRenderResources();
        } catch (...) {
            restoreUnitMaximumFrames();
            throw;
        }
    }
    maximumFrames_ = maximumFrames;
    dry_.assign(static_cast<std::size_t>(kMaximumChannels) * maximumFrames, 0.0f);
    wetGains_.assign(maximumFrames, 0.0f);
    unitRendersBypass_ = unit_->rendersBypass();
    wet_.prepare(static_cast<float>(outputFormat(0).sampleRate), SmoothedValue::gainTimeConstant);
    // Starts at the end point, fully dry (0) or fully wet (1), so that a unit already bypassed
    // does not fade at the start. Without inputs there is nothing to pass through, so it starts
    // wet.
    wet_.reset(unit_->shouldBypassEffect() && numberOfInputs() > 0 && !unitRendersBypass_ ? 0.0f : 1.0f);
}

void AudioUnitNode::didStopRendering() {
    if (unit_->renderResourcesAllocated()) unit_->deallocateRenderResources();
    restoreUnitMaximumFrames();
}

// The exchange empties the saved value, so a second call changes nothing and a limit set by the
// owner in between is not overwritten.
void AudioUnitNode::restoreUnitMaximumFrames() {
    if (unitMaximumFrames_) unit_->setMaximumFramesToRender(*std::exchange(unitMaximumFrames_, std::nullopt));
}

std::uint32_t AudioUnitNode::maximumFramesPerRender() const { return unit_->maximumFramesToRender(); }

// Once fully dry the unit no longer runs, so it has no tail. During a fade its own tail still
// counts.
double AudioUnitNode::tailTime() const noexcept {
    if (!unitRendersBypass_ && wet_.isSettledAt(0.0f)) return 0;
    return unit_->tailTime();
}

// A unit that handles bypass itself is always rendered. Otherwise the gain picks the path: settled
// at 0 pulls the input straight into the output, moving in either direction crossfades, and
// settled at 1 renders the unit alone.
OSStatus AudioUnitNode::render(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                               AudioBufferList& output) noexcept {
    if (!unitRendersBypass_) {
        wet_.setTarget(unit_->shouldBypassEffect() && renderInputBusCount() > 0 ? 0.0f : 1.0f);
        if (wet_.isSettledAt(0.0f)) return pullInput(0, frames, time, output);
        // The dry copy and the gains hold maximumFrames_ frames, so a longer slice cannot be
        // crossfaded.
        if (!wet_.isSettled() && frames <= maximumFrames_) return renderCrossfade(bus, frames, time, output);
    }
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = unit_->render(&flags, &time, frames, bus, &output, &pullBlock_);
    if (status != 0)
        for (std::uint32_t b = 0; b < output.numberBuffers; ++b)
            if (output.buffers[b].data) std::memset(output.buffers[b].data, 0, frames * sizeof(float));
    return status;
}

OSStatus AudioUnitNode::renderCrossfade(std::uint32_t bus, std::uint32_t frames, const AudioTimeStamp& time,
                                        AudioBufferList& output) noexcept {
    // If the unit pulls no input this time, the count stays 0 and samples kept from an earlier
    // slice are not mixed in.
    dryChannels_ = 0;
    keepingDry_ = true;
    AudioUnitRenderActionFlags flags = 0;
    const OSStatus status = unit_->render(&flags, &time, frames, bus, &output, &pullBlock_);
    keepingDry_ = false;
    // Gains are computed once for the slice so that all channels follow the same curve.
    wet_.fill(wetGains_.data(), frames);
    for (std::uint32_t c = 0; c < output.numberBuffers; ++c) {
        auto* out = static_cast<float*>(output.buffers[c].data);
        if (!out) continue;
        // A mono input feeds every output channel, as a bypassed unit's input would.
        const std::uint32_t from = dryChannels_ == 1 ? 0 : c;
        // Output channels beyond the kept input have no dry part and simply fade with the wet
        // gain.
        const float* dry = from < dryChannels_ ? dry_.data() + static_cast<std::size_t>(from) * maximumFrames_ : nullptr;
        for (std::uint32_t i = 0; i < frames; ++i) {
            // With gain 0.25, a unit sample of 0.8 and a dry one of 0.4 give 0.2 + 0.3 = 0.5. If
            // the unit failed, its samples are dropped and the dry share remains, which is why the
            // method returns 0 regardless.
            const float wet = status == 0 ? wetGains_[i] * out[i] : 0.0f;
            out[i] = dry ? wet + (1.0f - wetGains_[i]) * dry[i] : wet;
        }
    }
    return 0;
}

}  // namespace fw
