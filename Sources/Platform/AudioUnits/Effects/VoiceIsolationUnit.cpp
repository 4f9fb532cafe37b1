// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/VoiceIsolationUnit.hpp"

#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "Accelerate/DelayLine.hpp"
#include "Accelerate/SmoothedValue.hpp"
#include "AudioUnits/AUError.hpp"

namespace fw {

namespace {

using P = VoiceIsolationUnit;

// The suppressor's own delay on top of the 10 ms frame, measured: its analysis window at 16 kHz and, above
// 32 kHz, the band-splitting filters. The dry signal is delayed as much, so that mixing does not comb.
std::size_t suppressorDelay(int sampleRate) {
    // Each value is in samples at that rate, so 336 at 48000 is 7 ms.
    switch (sampleRate) {
        case 8000: return 48;
        case 16000: return 96;
        case 32000: return 196;
        case 44100: return 341;
        case 48000: return 336;
        // Any other rate is taken as 7 ms, rounded: 96000 gives 672 samples.
        default: return static_cast<std::size_t>(std::lround(0.007 * sampleRate));
    }
}

// The library allocates some buffers over its first frames; running them at preparation keeps that
// off the render thread.
constexpr int primingFrames = 2;

// Collects input into 10 ms frames while playing back the result of the frame before, so host
// buffers of any length work at the cost of one frame of delay.
class VoiceIsolationKernel final : public EffectKernel {
public:
    void prepare(const EffectParameters& p, double sampleRate, std::uint32_t channels, std::uint32_t) override {
        const int rate = static_cast<int>(std::lround(sampleRate));
        // A frame must be a whole number of samples: 44100 gives 441, while 22050 would need 220.5
        // and is refused, as is a fractional rate.
        if (rate <= 0 || rate % 100 != 0 || rate != sampleRate) throw AUError::status(AUStatus::formatNotSupported);
        rate_ = rate;
        channels_ = channels;
        frame_ = static_cast<std::size_t>(rate / 100);
        // Every possible channel gets buffers, whatever the prepared count, because reset() goes
        // through them all. rate_ and frame_ must be set by now, as latencyFrames() uses both.
        for (std::uint32_t c = 0; c < EffectUnit::maximumChannels; ++c) {
            input_[c].assign(frame_, 0.0f);
            output_[c].assign(frame_, 0.0f);
            backup_[c].assign(frame_, 0.0f);
            dry_[c].prepare(latencyFrames() + 1);
        }
        // Comes after the buffers are sized, since priming runs silent frames through them, and
        // before reset(), which clears what priming left in the output.
        makeSuppressor();
        mix_.prepare(static_cast<float>(sampleRate), 0.01f);
        reset(p);
    }

    // Input, output, dry lines and position are cleared together so that they stay aligned.
    // backup_ needs no clearing because runFrame() fills it before reading it; the suppressor
    // itself is left as it is.
    void reset(const EffectParameters& p) noexcept override {
        for (std::uint32_t c = 0; c < EffectUnit::maximumChannels; ++c) {
            std::fill(input_[c].begin(), input_[c].end(), 0.0f);
            std::fill(output_[c].begin(), output_[c].end(), 0.0f);
            dry_[c].reset();
        }
        position_ = 0;
        mix_.reset(mixOf(p));
    }

    // Works in place. channelCount must not exceed maximumChannels, as it indexes the per-channel
    // arrays.
    void process(const EffectParameters& p, float* const* channels, std::uint32_t channelCount,
                 std::uint32_t frames) noexcept override {
        mix_.setTarget(mixOf(p));
        // The newest sample is at 1: the dry sample heard now came in latencyFrames() samples ago.
        const std::size_t delay = latencyFrames() + 1;
        for (std::uint32_t done = 0; done < frames;) {
            // Stops at the frame boundary or the end of the buffer, whichever is nearer. With
            // 480-sample frames, a 512-sample buffer starting at position 0 is split into 480 and
            // 32; the next one into 448 and 64.
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(frame_ - position_, frames - done));
            const SmoothedValue start = mix_;
            for (std::uint32_t c = 0; c < channelCount; ++c) {
                // Each channel replays the same stretch of the mix ramp; without this the second
                // channel would carry on where the first ended. After the last channel the ramp
                // has advanced by n once.
                mix_ = start;
                float* samples = channels[c] + done;
                float* in = input_[c].data() + position_;
                const float* isolated = output_[c].data() + position_;
                for (std::uint32_t i = 0; i < n; ++i) {
                    // The sample is read first because the output overwrites it below.
                    const float x = samples[i];
                    in[i] = x;
                    dry_[c].push(x);
                    const float dry = dry_[c].read(delay);
                    // A mix of 0 gives the delayed input alone, 1 the isolated sound alone.
                    samples[i] = dry + mix_.next() * (isolated[i] - dry);
                }
            }
            position_ += n;
            done += n;
            // The isolated samples have all been played by now, so runFrame() may overwrite them.
            if (position_ == frame_) {
                runFrame(channelCount);
                position_ = 0;
            }
        }
    }

    // Worked out from the given rate instead of the prepared members, and must agree with
    // latencyFrames(). At 48000 it is (480 + 336) / 48000, or 17 ms.
    double latency(const EffectParameters&, double sampleRate) const override {
        const auto rate = static_cast<int>(std::lround(sampleRate));
        return static_cast<double>(static_cast<std::size_t>(rate / 100) + suppressorDelay(rate)) / sampleRate;
    }

private:
    // The share of isolated sound, from 0 to 1. A mix of 80 % with a background of 25 % gives 0.8
    // × 0.75 = 0.6; a background of 100 % leaves only the dry signal.
    static float mixOf(const EffectParameters& p) {
        return p[P::wetDryMix] / 100.0f * (1.0f - p[P::backgroundLevel] / 100.0f);
    }

    std::size_t latencyFrames() const { return frame_ + suppressorDelay(rate_); }

    void makeSuppressor() {
        webrtc::Config config;
        // Nothing but noise suppression: the experimental gain control defaults to on in this version.
        config.Set<webrtc::ExperimentalAgc>(new webrtc::ExperimentalAgc(false));
        // The config takes ownership of the option objects passed to it.
        config.Set<webrtc::ExperimentalNs>(new webrtc::ExperimentalNs(false));
        config.Set<webrtc::Intelligibility>(new webrtc::Intelligibility(false));
        suppressor_.reset(webrtc::AudioProcessing::Create(config));
        if (!suppressor_) throw AUError::status(AUStatus::failedInitialization);
        stream_ = webrtc::StreamConfig(rate_, static_cast<std::size_t>(channels_));
        // Input, output and the two reverse streams share one format, so the library returns as
        // many samples and channels as it gets.
        const webrtc::ProcessingConfig streams{{stream_, stream_, stream_, stream_}};
        if (suppressor_->Initialize(streams) != webrtc::AudioProcessing::kNoError ||
            suppressor_->noise_suppression()->Enable(true) != webrtc::AudioProcessing::kNoError ||
            suppressor_->noise_suppression()->set_level(webrtc::NoiseSuppression::kVeryHigh) !=
                webrtc::AudioProcessing::kNoError)
            throw AUError::status(AUStatus::failedInitialization);
        for (int i = 0; i < primingFrames; ++i) runFrame(channels_);
    }

    void runFrame(std::uint32_t channelCount) noexcept {
        // A frame of fewer channels than prepared (a mono host buffer) sends its first channel twice.
        std::array<const float*, EffectUnit::maximumChannels> source{};
        std::array<float*, EffectUnit::maximumChannels> destination{};
        // Runs over the prepared channels, not the host's, because the suppressor was initialised
        // for that many.
        for (std::uint32_t c = 0; c < channels_; ++c) {
            const std::uint32_t from = c < channelCount ? c : 0;
            // The copy keeps what each channel was fed, including a duplicated first channel, for
            // the fallback below.
            std::memcpy(backup_[c].data(), input_[from].data(), frame_ * sizeof(float));
            source[c] = backup_[c].data();
            destination[c] = output_[c].data();
        }
        const int status = suppressor_->ProcessStream(source.data(), stream_, stream_, destination.data());
        // A failed call replaces every channel; a NaN or infinity replaces only the channel it
        // appears in.
        for (std::uint32_t c = 0; c < channels_; ++c) {
            bool finite = status == webrtc::AudioProcessing::kNoError;
            for (std::size_t i = 0; finite && i < frame_; ++i) finite = std::isfinite(output_[c][i]);
            // A frame the suppressor rejects, or spoils, is heard as it came in.
            if (!finite) std::memcpy(output_[c].data(), backup_[c].data(), frame_ * sizeof(float));
        }
    }

    int rate_ = 48000;
    std::uint32_t channels_ = 2;
    std::size_t frame_ = 480;
    // Shared by the input and output buffers of all channels; below frame_ between calls.
    std::size_t position_ = 0;
    std::unique_ptr<webrtc::AudioProcessing> suppressor_;
    webrtc::StreamConfig stream_;
    std::array<std::vector<float>, EffectUnit::maximumChannels> input_, output_, backup_;
    std::array<DelayLine, EffectUnit::maximumChannels> dry_;
    SmoothedValue mix_;
};

std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    // The kernel reads values by their place in this list, so the order must match the addresses
    // in the Parameter enum.
    return {effectParameter(P::wetDryMix, "wetDryMix", "Dry/Wet Mix", U::percent, 0, 100, 100),
            effectParameter(P::backgroundLevel, "backgroundLevel", "Background Level", U::percent, 0, 100, 0)};
}

}  // namespace

VoiceIsolationUnit::VoiceIsolationUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<VoiceIsolationKernel>()) {}

}  // namespace fw
