// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "CEchoCanceller/EchoCancellerC.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "CEchoCanceller/EchoPathEstimator.hpp"

// webrtc-audio-processing 0.3 has only the classic canceller (no AEC3 builder). It is run with the extended
// filter (128 ms long) and delay-agnostic mode. Left alone, 0.3 finds a long echo path (Bluetooth and
// network speakers, 140 ms and more) only after some 16 s, and in delay-agnostic mode it ignores stream
// delays that change after its start. So the canceller finds the path's delay itself and holds the
// reference back by it: the library then sees the echo a few milliseconds after its reference, where it
// converges within a second, and it is restarted whenever that alignment changes.

namespace {

// 0.3 fails every capture frame while the canceller is on unless a stream delay was set for it. The
// reference is aligned before the library sees it, so the delay it is told is constant; a constant value
// also keeps 0.3 from logging a delay jump, which allocates.
constexpr int kStreamDelayMs = 10;

// With that stream delay the library converges fastest when the echo begins 20 to 30 ms after the
// reference it is given. Below 8 ms it misses the start of the echo; from 60 ms on its filter starts
// slowly, and beyond 110 ms (its filter is 128 ms long) it misses the echo's tail.
constexpr int kTargetResidualMs = 25;
constexpr int kMinResidualMs = 8;
constexpr int kMaxFirstResidualMs = 60;
constexpr int kMaxResidualMs = 110;

// The module allocates its buffers lazily over its first two frames; running them at creation keeps the
// capture thread free of allocation.
constexpr int kPrimingFrames = 2;

int samplesFor(int milliseconds, int sampleRate) {
    return milliseconds * sampleRate / 1000;
}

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

    std::unique_ptr<fw::EchoPathEstimator> estimator;
    // Each reference channel passes a delay line of `lineLength` samples and reaches the library
    // `alignment` samples late.
    std::vector<float> referenceLine;
    int32_t lineLength = 0;
    int32_t lineWrite = 0;
    int32_t alignment = 0;
    int32_t maxAlignment = 0;
    bool pathKnown = false;
    std::vector<float> alignedReference;
    std::vector<const float*> alignedPointers;
    std::atomic<int32_t> echoPathDelayMs{-1};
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

// Moves the alignment when the echo, as the library would see it, leaves the window the library handles.
// The first estimate aligns anything beyond 60 ms, for a quick start; afterwards the library follows
// changes within its filter by itself, as it always did, and only an echo that begins too early or beyond
// 110 ms is realigned. The filter learnt for the old alignment is of no use then, and a restart converges
// faster than unlearning.
void followEchoPath(fw_aec3& h) {
    const int32_t delay = h.estimator->delaySamples();
    if (delay < 0) return;
    h.echoPathDelayMs.store(delay * 1000 / h.sampleRate, std::memory_order_relaxed);
    const int32_t residual = delay - h.alignment;
    const int32_t maxResidual = samplesFor(h.pathKnown ? kMaxResidualMs : kMaxFirstResidualMs, h.sampleRate);
    h.pathKnown = true;
    if (residual >= samplesFor(kMinResidualMs, h.sampleRate) && residual <= maxResidual) return;
    const int32_t alignment =
        std::clamp(delay - samplesFor(kTargetResidualMs, h.sampleRate), 0, h.maxAlignment);
    if (alignment == h.alignment) return;
    h.alignment = alignment;
    resetCanceller(h);
}

// Writes this frame of the reference into the delay lines and returns the frame `alignment` samples older.
const float* const* alignReference(fw_aec3& h, const float* const* reference) {
    const auto length = static_cast<size_t>(h.lineLength);
    const auto frame = static_cast<size_t>(h.frameSize);
    const auto write = static_cast<size_t>(h.lineWrite);
    const size_t read = (write + length - static_cast<size_t>(h.alignment)) % length;
    for (int32_t c = 0; c < h.referenceChannels; ++c) {
        float* line = h.referenceLine.data() + static_cast<size_t>(c) * length;
        float* out = h.alignedReference.data() + static_cast<size_t>(c) * frame;
        for (size_t i = 0; i < frame; ++i) line[(write + i) % length] = reference[c][i];
        for (size_t i = 0; i < frame; ++i) out[i] = line[(read + i) % length];
    }
    h.lineWrite = static_cast<int32_t>((write + frame) % length);
    return h.alignedPointers.data();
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

    h.estimator = fw::EchoPathEstimator::create(h.sampleRate, h.frameSize);
    if (!h.estimator) return false;
    h.maxAlignment = samplesFor(fw::EchoPathEstimator::kMaxDelayMs - kTargetResidualMs, h.sampleRate);
    h.lineLength = h.maxAlignment + h.frameSize;
    h.referenceLine.assign(static_cast<size_t>(h.referenceChannels) * static_cast<size_t>(h.lineLength),
                           0.0f);
    h.alignedReference.assign(static_cast<size_t>(h.referenceChannels) * frame, 0.0f);
    h.alignedPointers.resize(static_cast<size_t>(h.referenceChannels));
    for (size_t c = 0; c < h.alignedPointers.size(); ++c)
        h.alignedPointers[c] = h.alignedReference.data() + c * frame;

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
    h.estimator->analyze(reference, h.referenceChannels, mic);
    followEchoPath(h);
    int32_t result = runFrame(h, alignReference(h, reference), mic);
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

int32_t fw_aec3_echo_path_delay_ms(const fw_aec3* handle) {
    return handle ? handle->echoPathDelayMs.load(std::memory_order_relaxed) : -1;
}

void fw_aec3_destroy(fw_aec3* handle) {
    delete handle;
}

}  // extern "C"
