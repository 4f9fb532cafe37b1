// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "FerrowaveCore/Units/BuiltIn/UnitShell.hpp"

#include <cmath>
#include <cstring>

#include "Accelerate/VectorOps.hpp"

namespace fw {

// Handles the input and output buffers around a unit's own processing. allocate() sizes the
// buffers for the largest render call. In each call begin() checks the request, pulls the input
// and settles the channel pointers; cleanInput() then copies the input into the unit's own buffer,
// and after the processing blendBypass() mixes that input with the output. The later steps rely on
// a begin() that returned no error.
void UnitShell::allocate(std::uint32_t maxFrames, const AudioFormat& format, std::size_t latencyFrames) {
    deallocate();
    bypassFade_.prepare(format.sampleRate, latencyFrames, isBypassed());
    inputBuffer_ = std::make_unique<PCMBuffer>(format, maxFrames);
    outFallbackL_.assign(maxFrames, 0.0f);
    outFallbackR_.assign(maxFrames, 0.0f);
    fallbackCap_ = maxFrames;
}

void UnitShell::deallocate() noexcept {
    inputBuffer_.reset();
    outFallbackL_ = {};
    outFallbackR_ = {};
    fallbackCap_ = 0;
}

OSStatus UnitShell::begin(AudioUnitRenderActionFlags* actionFlags, const AudioTimeStamp* timestamp,
                          AUAudioFrameCount frameCount, AudioBufferList* outputData,
                          const AURenderPullInputBlock* pullInput, bool ready,
                          ShellChannels& channels) noexcept {
    if (!pullInput || !*pullInput) return AUStatus::noConnection;
    if (!inputBuffer_ || !ready) return AUStatus::uninitialized;
    // Every buffer here holds fallbackCap_ frames, so this check is what keeps the writes below in
    // bounds. A call for zero frames gets the same error.
    if (frameCount == 0 || frameCount > fallbackCap_) return AUStatus::tooManyFramesToProcess;

    inputBuffer_->setFrameLength(frameCount);
    AudioBufferList* input = inputBuffer_->mutableAudioBufferList();
    if (const OSStatus status = (*pullInput)(actionFlags, timestamp, frameCount, 0, input); status != 0)
        return status;

    channels = ShellChannels{};
    channels.frames = frameCount;
    // Read from the list after the pull, as the source may have put its own pointers there instead
    // of filling the buffer it was given.
    const float* inL = input->numberBuffers > 0 ? static_cast<const float*>(input->buffers[0].data) : nullptr;
    if (!inL) {
        // Nothing came in: the unit's own buffer, silent, stands in for the input.
        inL = inputBuffer_->floatChannelData()[0];
        std::memset(inputBuffer_->floatChannelData()[0], 0, frameCount * sizeof(float));
    }
    channels.inL = inL;
    // With no second buffer, or one without data, the right channel reads the left's samples.
    channels.inR = input->numberBuffers > 1 && input->buffers[1].data
                       ? static_cast<const float*>(input->buffers[1].data)
                       : inL;

    const std::uint32_t outputs = outputData ? outputData->numberBuffers : 0;
    float* fallbacks[2] = {outFallbackL_.data(), outFallbackR_.data()};
    for (std::uint32_t b = 0; b < outputs && b < 2; ++b) {
        AudioBuffer& buffer = outputData->buffers[b];
        // A host may pass null data to ask for the unit's memory. The fallback put in its place
        // stays valid until the next allocate() or deallocate(). Buffers past the second are left
        // as they are.
        if (buffer.data) continue;
        buffer.data = fallbacks[b];
        buffer.dataByteSize = frameCount * static_cast<std::uint32_t>(sizeof(float));
    }
    // Without output buffers both pointers stay as ShellChannels{} set them.
    if (outputs > 0) {
        channels.outL = static_cast<float*>(outputData->buffers[0].data);
        channels.outR = outputs > 1 ? static_cast<float*>(outputData->buffers[1].data) : channels.outL;
    }
    return AUStatus::noErr;
}

void UnitShell::cleanInput(ShellChannels& channels) noexcept {
    // Into the unit's own buffer: the pulled data may belong to the node upstream.
    float* const* own = inputBuffer_->floatChannelData();
    float* const left = own[0];
    // A one-channel format has no second buffer, so both passes write own[0] and both channels
    // read it afterwards.
    float* const right = inputBuffer_->channelCount() > 1 ? own[1] : own[0];
    VectorOps::clean(channels.inR, hottestSample, right, channels.frames);  // first: inR may be own[0]
    VectorOps::clean(channels.inL, hottestSample, left, channels.frames);
    channels.inL = left;
    channels.inR = right;
}

void UnitShell::blendBypass(const ShellChannels& channels) noexcept {
    if (!channels.hasOutput()) return;
    const float* in[2] = {channels.inL, channels.inR};
    // With one output buffer for both channels the right channel is written last and remains.
    float* out[2] = {channels.outL != channels.outR ? channels.outL : nullptr, channels.outR};
    // The bypass switch is read once for the whole call, so both channels blend towards the same
    // side.
    bypassFade_.process(isBypassed(), in, out, 2, channels.frames);
}

}  // namespace fw
