// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Shell/FeedbackSoundOutput.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>

#include "CoreAudio/HAL.hpp"
#include "Foundation/Clock.hpp"

namespace fw {
namespace {

// How long the procedure keeps running after the last sound ended: a burst of gestures reuses it.
constexpr Duration idleTime = fromSeconds(1.0);

// Converts a mono clip between rates; equal rates or an empty clip come back unchanged. When soxr
// reports an error the result is empty, which render() treats as a sound already over.
std::vector<float> resample(const std::vector<float>& in, double from, double to) {
    if (from == to || in.empty()) return in;
    // Room for the expected length plus a margin, cut to what was really produced afterwards: 3748
    // samples from 44.1 to 48 kHz need 4080, so 4096 are allotted.
    std::vector<float> out(static_cast<std::size_t>(std::ceil(in.size() * to / from)) + 16);
    std::size_t produced = 0;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    if (soxr_oneshot(from, to, 1, in.data(), in.size(), nullptr, out.data(), out.size(), &produced, nullptr,
                     &quality, nullptr) != nullptr)
        return {};
    out.resize(produced);
    return out;
}

}  // namespace

// Only the queue is made here; the device is first touched when a sound is played.
FeedbackSoundOutput::FeedbackSoundOutput()
    : ownedQueue_(std::make_unique<DispatchQueue>("design.kelvane.ferrowave.feedback-sounds")),
      queue_(ownedQueue_.get()) {}

FeedbackSoundOutput::~FeedbackSoundOutput() {
    ownedQueue_.reset();  // ends the worker after its task in progress; what it owned is ours again
    stopDevice();
}

void FeedbackSoundOutput::play(AppSoundFeedback::Event event, std::shared_ptr<const FeedbackSound::Sound> sound) {
    // The event's number is the index of its voice, so voices_ needs an element for every
    // enumerator: 0 to 2 for the present three.
    const auto voice = static_cast<std::size_t>(event);
    queue_->async([this, voice, sound = std::move(sound)] { start(voice, sound); });
}

void FeedbackSoundOutput::close() {
    // Raised before waiting, so that starts still queued return without opening the device. One
    // already past its check finishes first, and the task below then stops what it started.
    closed_.store(true);
    queue_->asyncAndWait([this] {
        idleStop_.cancel();
        stopDevice();
    });
}

void FeedbackSoundOutput::start(std::size_t voice, const std::shared_ptr<const FeedbackSound::Sound>& sound) {
    // Comes before clipFor(), because it sets the rate the clip is made for and, on a new device,
    // empties the voices.
    if (closed_.load() || !runOnDefaultOutput()) return;
    const Clip& clip = clipFor(sound);
    // The clip goes in before the generation is raised. render() reads them in the opposite order,
    // so a new generation never comes with a clip older than its own. Two plays between cycles
    // make a single restart, with the later clip.
    voices_[voice].clip.store(&clip, std::memory_order_release);
    voices_[voice].generation.fetch_add(1, std::memory_order_release);

    // The maximum keeps a short sound from bringing forward the end of a longer one still playing.
    busyUntil_ = std::max(busyUntil_, Clock::now() + fromSeconds(clip.samples.size() / rate_));
    idleStop_.cancel();
    idleStop_ = queue_->asyncAt(busyUntil_ + idleTime, [this] {
        // Compares the time again, so a stop that was overtaken by a later sound leaves the device
        // running.
        if (Clock::now() >= busyUntil_ + idleTime) stopDevice();
    });
}

bool FeedbackSoundOutput::runOnDefaultOutput() {
    AudioObjectID device = kAudioObjectUnknown;
    // The default device is asked for at every play, so a change of output is followed at the next
    // sound.
    if (HAL::getProperty(kAudioObjectSystemObject, {HALSelector::defaultOutputDevice}, device) != HALStatus::noError ||
        device == kAudioObjectUnknown) {
        stopDevice();
        return false;
    }
    if (device == device_ && running_) return true;
    stopDevice();
    double rate = 0;
    // Written as a negation so that NaN is refused too; start() later divides by this rate.
    if (HAL::getProperty(device, {HALSelector::nominalSampleRate}, rate) != HALStatus::noError || !(rate > 0))
        return false;
    AudioDeviceIOProcID proc = 0;
    const auto block = [this](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                              AudioBufferList* output, const AudioTimeStamp*) { render(output); };
    if (HAL::createIOProcIDWithBlock(device, block, proc) != HALStatus::noError) return false;
    // A voice left from the previous device starts silent here.
    for (Voice& v : voices_) v.clip.store(nullptr, std::memory_order_release);
    if (HAL::startDevice(device, proc) != HALStatus::noError) {
        // stopDevice() would not do this, since running_ is still false. The members are set only
        // after a successful start, so running_ being true means that device_, proc_ and rate_
        // belong together.
        HAL::destroyIOProcID(device, proc);
        return false;
    }
    device_ = device;
    proc_ = proc;
    rate_ = rate;
    running_ = true;
    return true;
}

void FeedbackSoundOutput::stopDevice() {
    // Lets callers stop without asking first; a second stop does nothing.
    if (!running_) return;
    HAL::destroyIOProcID(device_, proc_);  // returns once no cycle calls the block
    running_ = false;
    device_ = kAudioObjectUnknown;
    proc_ = 0;
    // These fields belong to the I/O thread. Writing them here is allowed only because the
    // procedure is already gone, so the loop must stay after destroyIOProcID().
    for (Voice& v : voices_) {
        v.playing = nullptr;
        v.position = 0;
    }
}

const FeedbackSoundOutput::Clip& FeedbackSoundOutput::clipFor(const std::shared_ptr<const FeedbackSound::Sound>& sound) {
    // Keyed by the sound's address and the rate, so another device rate gets its own clip. The map
    // owns clips through pointers, so their addresses hold as it grows, and the voices rely on
    // that.
    auto& clip = clips_[{sound.get(), rate_}];
    if (!clip) {
        clip = std::make_unique<Clip>();
        clip->samples = resample(sound->samples, sound->sampleRate, rate_);
        // Applied once here, so that the I/O thread only has to add.
        for (float& s : clip->samples) s *= sound->volume;
        keptSounds_.push_back(sound);  // the key stays unique while its sound lives
    }
    return *clip;
}

void FeedbackSoundOutput::render(AudioBufferList* output) noexcept {
    if (!output) return;
    for (Voice& voice : voices_) {
        const std::uint32_t generation = voice.generation.load(std::memory_order_acquire);
        // Tests for a difference, not for a greater value, so the counter may wrap around.
        if (generation != voice.seen) {
            voice.seen = generation;
            voice.playing = voice.clip.load(std::memory_order_acquire);
            voice.position = 0;
        }
        const Clip* clip = voice.playing;
        if (!clip) continue;
        std::size_t frames = 0;
        for (std::uint32_t b = 0; b < output->numberBuffers; ++b) {
            AudioBuffer& buffer = output->buffers[b];
            if (!buffer.data || buffer.numberChannels == 0) continue;
            auto* out = static_cast<float*>(buffer.data);
            // Frames, not samples: 4096 bytes with 2 channels hold 512.
            const std::size_t bufferFrames = buffer.dataByteSize / (sizeof(float) * buffer.numberChannels);
            frames = std::max(frames, bufferFrames);
            // Cannot wrap, because the position is never moved past the clip's end.
            const std::size_t count = std::min(bufferFrames, clip->samples.size() - voice.position);
            for (std::size_t f = 0; f < count; ++f) {
                const float s = clip->samples[voice.position + f];
                // Adds to what the buffer holds, so that voices mix, and gives the mono sample to
                // every channel.
                for (std::uint32_t c = 0; c < buffer.numberChannels; ++c) out[f * buffer.numberChannels + c] += s;
            }
        }
        // Moved once after all buffers, since they cover the same stretch of time and each has to
        // start from the same position.
        voice.position = std::min(clip->samples.size(), voice.position + frames);
        if (voice.position == clip->samples.size()) voice.playing = nullptr;
    }
}

}  // namespace fw
