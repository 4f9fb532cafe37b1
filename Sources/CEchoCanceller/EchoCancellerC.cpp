// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CEchoCanceller/EchoCancellerC.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

// webrtc-audio-processing 0.3 has only the classic canceller (no AEC3 builder). It is run with the extended
// filter and delay-agnostic mode, which find the echo path's lag themselves.

namespace {

// 0.3 fails every capture frame while the canceller is on unless a stream delay was set for it. Reference
// and microphone pass through the block processor's FIFOs side by side, so our side adds no lag between
// them; the lag that matters (devices and room) is unknown here and left to delay-agnostic mode. We report
// the processor's own latency, one frame. With the extended filter any value up to 50 ms starts alike.
constexpr int kStreamDelayMs = 10;

// The module allocates its buffers lazily over its first two frames; running them at creation keeps the
// capture thread free of allocation.
constexpr int kPrimingFrames = 2;

bool allFinite(const float* samples, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) return false;
    }
    return true;
}

}  // namespace

struct fw_aec3 {
    std::unique_ptr<webrtc::AudioProcessing> module;
    int32_t sampleRate = 0;
    int32_t referenceChannels = 0;
    int32_t frameSize = 0;
    webrtc::StreamConfig referenceConfig;
    webrtc::StreamConfig micConfig;
    std::vector<float> referenceScratch;  // the reverse stream's processed copy, discarded
    std::vector<float*> referenceScratchPointers;
    std::vector<float> micBackup;  // the frame as it came, restored when the output is not finite
    std::atomic<uint64_t> rejectedFrames{0};
};

namespace {

int32_t runFrame(fw_aec3& h, const float* const* reference, float* mic) {
    int result = h.module->ProcessReverseStream(reference, h.referenceConfig, h.referenceConfig,
                                                h.referenceScratchPointers.data());
    if (result != webrtc::AudioProcessing::kNoError) return result;
    h.module->set_stream_delay_ms(kStreamDelayMs);
    const float* source[1] = {mic};
    float* destination[1] = {mic};
    return h.module->ProcessStream(source, h.micConfig, h.micConfig, destination);
}

// Toggling the canceller re-initialises its filters in place, without allocating.
void resetCanceller(fw_aec3& h) {
    h.module->echo_cancellation()->Enable(false);
    h.module->echo_cancellation()->Enable(true);
}

bool configure(fw_aec3& h) {
    webrtc::Config config;
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    // The experimental gain control defaults to on in 0.3; every gain control stays off here.
    config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
    config.Set<webrtc::ExperimentalNs>(new webrtc::ExperimentalNs(false));
    config.Set<webrtc::Intelligibility>(new webrtc::Intelligibility(false));
    h.module.reset(webrtc::AudioProcessing::Create(config));
    if (!h.module) return false;
    // High-pass filter, noise suppression, gain control, level estimation and voice detection are off by
    // default; only the canceller is switched on (not the mobile one, no drift compensation).
    if (h.module->echo_cancellation()->Enable(true) != webrtc::AudioProcessing::kNoError) return false;

    h.referenceConfig = webrtc::StreamConfig(h.sampleRate, h.referenceChannels);
    h.micConfig = webrtc::StreamConfig(h.sampleRate, 1);
    const webrtc::ProcessingConfig streams{{h.micConfig, h.micConfig, h.referenceConfig, h.referenceConfig}};
    if (h.module->Initialize(streams) != webrtc::AudioProcessing::kNoError) return false;

    const size_t frame = static_cast<size_t>(h.frameSize);
    h.referenceScratch.assign(static_cast<size_t>(h.referenceChannels) * frame, 0.0f);
    h.referenceScratchPointers.resize(static_cast<size_t>(h.referenceChannels));
    for (size_t c = 0; c < h.referenceScratchPointers.size(); ++c) {
        h.referenceScratchPointers[c] = h.referenceScratch.data() + c * frame;
    }
    h.micBackup.assign(frame, 0.0f);

    std::vector<float> silence(frame, 0.0f);
    std::vector<const float*> silentReference(static_cast<size_t>(h.referenceChannels), silence.data());
    std::vector<float> silentMic(frame, 0.0f);
    for (int i = 0; i < kPrimingFrames; ++i) {
        if (runFrame(h, silentReference.data(), silentMic.data()) != webrtc::AudioProcessing::kNoError) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

fw_aec3* fw_aec3_create(int32_t sample_rate, int32_t reference_channels) {
    if (sample_rate != 16000 && sample_rate != 32000 && sample_rate != 48000) return nullptr;
    if (reference_channels != 1 && reference_channels != 2) return nullptr;
    std::unique_ptr<fw_aec3> handle(new (std::nothrow) fw_aec3);
    if (!handle) return nullptr;
    handle->sampleRate = sample_rate;
    handle->referenceChannels = reference_channels;
    handle->frameSize = sample_rate / 100;
    try {
        if (!configure(*handle)) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return handle.release();
}

int32_t fw_aec3_process(fw_aec3* handle, const float* const* reference, float* mic) {
    if (!handle || !reference || !mic) return FW_AEC3_NULL_ARGUMENT;
    for (int32_t c = 0; c < handle->referenceChannels; ++c) {
        if (!reference[c]) return FW_AEC3_NULL_ARGUMENT;
    }
    fw_aec3& h = *handle;
    std::memcpy(h.micBackup.data(), mic, sizeof(float) * static_cast<size_t>(h.frameSize));
    int32_t result = runFrame(h, reference, mic);
    if (result == FW_AEC3_OK && !allFinite(mic, h.frameSize)) {
        // Non-finite input, or the module diverging (0.3 does at 16 kHz during double talk), would
        // otherwise poison the mix and every later frame.
        std::memcpy(mic, h.micBackup.data(), sizeof(float) * static_cast<size_t>(h.frameSize));
        resetCanceller(h);
        result = FW_AEC3_NOT_FINITE;
    }
    if (result != FW_AEC3_OK) h.rejectedFrames.fetch_add(1, std::memory_order_relaxed);
    return result;
}

int32_t fw_aec3_frame_size(const fw_aec3* handle) {
    return handle ? handle->frameSize : 0;
}

uint64_t fw_aec3_rejected_frames(const fw_aec3* handle) {
    return handle ? handle->rejectedFrames.load(std::memory_order_relaxed) : 0;
}

void fw_aec3_destroy(fw_aec3* handle) {
    delete handle;
}

}  // extern "C"
