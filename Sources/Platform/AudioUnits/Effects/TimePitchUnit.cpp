// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/TimePitchUnit.hpp"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace fw {

namespace {

using P = TimePitchUnit;
using RubberBand::RubberBandStretcher;

constexpr std::size_t pitchIndex = 0;
// The queue's starting depth at 48 kHz: the most the stretcher falls behind with 256-frame buffers
// anywhere in the pitch range (measured: 1343), with room to spare.
constexpr double startingDepthSeconds = 1536.0 / 48000.0;
// The deepest the queue may become, and how far above its depth it may fill before the excess is cut.
constexpr double maximumDepthSeconds = 0.25;
constexpr double excessSeconds = 0.04;
constexpr std::size_t fadeFrames = 64;

float scaleOf(const EffectParameters& p) { return std::exp2(p[pitchIndex] / 1200.0f); }

class TimePitchKernel final : public EffectKernel {
public:
    void prepare(const EffectParameters& p, double sampleRate, std::uint32_t channels,
                 std::uint32_t maximumFrames) override {
        channels_ = channels;
        maximumFrames_ = maximumFrames;
        const auto options = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionEngineFiner |
                             RubberBandStretcher::OptionWindowShort | RubberBandStretcher::OptionPitchHighConsistency |
                             RubberBandStretcher::OptionChannelsTogether | RubberBandStretcher::OptionThreadingNever;
        stretcher_ = std::make_unique<RubberBandStretcher>(static_cast<std::size_t>(sampleRate), channels, options);
        stretcher_->setMaxProcessSize(maximumFrames);
        startingDepth_ = static_cast<std::size_t>(std::lround(startingDepthSeconds * sampleRate));
        maximumDepth_ = std::max(startingDepth_, static_cast<std::size_t>(maximumDepthSeconds * sampleRate));
        excess_ = static_cast<std::size_t>(excessSeconds * sampleRate);
        depth_.store(startingDepth_);
        const std::size_t capacity = std::bit_ceil(maximumDepth_ + excess_ + 2 * static_cast<std::size_t>(maximumFrames));
        for (auto& queue : queue_) queue.assign(capacity, 0.0f);
        mask_ = capacity - 1;
        for (auto& scratch : scratch_) scratch.assign(maximumFrames, 0.0f);
        // The delays depend only on the rate and the channels; units made alike share one measurement.
        static std::mutex measuredLock;
        static std::map<std::pair<double, std::uint32_t>, std::array<double, 9>> measured;
        {
            std::lock_guard lock(measuredLock);
            const auto known = measured.find({sampleRate, channels});
            if (known != measured.end()) {
                delays_ = known->second;
            } else {
                primeResampler();
                measureDelays();
                measured.emplace(std::make_pair(sampleRate, channels), delays_);
            }
        }
        // Every unit ends its preparation the same way, so units made alike sound alike.
        primeResampler();
        reset(p);
    }

    void reset(const EffectParameters& p) noexcept override {
        stretcher_->reset();
        scale_ = scaleOf(p);
        stretcher_->setPitchScale(scale_);
        padStretcher();
        read_ = write_ = 0;
        for (auto& queue : queue_) std::fill(queue.begin(), queue.end(), 0.0f);
        write_ = depth_.load(std::memory_order_relaxed);
        refilling_ = false;
        drainStretcher();
    }

    void process(const EffectParameters& p, float* const* channels, std::uint32_t channelCount,
                 std::uint32_t frames) noexcept override {
        if (const float scale = scaleOf(p); scale != scale_) {
            scale_ = scale;
            stretcher_->setPitchScale(scale);
        }
        // A mono host buffer feeds its one channel to every channel the stretcher was made for.
        const float* input[2] = {channels[0], channels[channelCount > 1 ? 1 : 0]};
        stretcher_->process(input, frames, false);
        drainStretcher();

        const std::size_t depth = depth_.load(std::memory_order_relaxed);
        std::size_t level = write_ - read_;
        if (refilling_ && level < depth) {
            for (std::uint32_t c = 0; c < channelCount; ++c) std::fill(channels[c], channels[c] + frames, 0.0f);
            return;
        }
        if (level < frames) {
            // The stretcher fell behind this host's buffers: fade out what there is, wait for a deeper queue.
            for (std::uint32_t c = 0; c < channelCount; ++c) {
                for (std::size_t i = 0; i < frames; ++i) {
                    const float fade = i < level ? std::min(1.0f, static_cast<float>(level - i) / fadeFrames) : 0.0f;
                    channels[c][i] = fade * queue_[c][(read_ + i) & mask_];
                }
            }
            read_ += level;
            depth_.store(std::min(maximumDepth_, depth + frames), std::memory_order_relaxed);
            refilling_ = true;
            return;
        }
        // Once the stretcher catches up after a pitch change the queue runs deeper: cut the excess, crossfading.
        const std::size_t skip = level > depth + excess_ ? std::min(level - depth, level - frames) : 0;
        for (std::uint32_t c = 0; c < channelCount; ++c) {
            for (std::size_t i = 0; i < frames; ++i) {
                float sample = queue_[c][(read_ + skip + i) & mask_];
                if (skip > 0 && i < fadeFrames) {
                    const float w = static_cast<float>(i) / fadeFrames;
                    sample = w * sample + (1.0f - w) * queue_[c][(read_ + i) & mask_];
                }
                if (refilling_ && i < fadeFrames) sample *= static_cast<float>(i) / fadeFrames;
                channels[c][i] = sample;
            }
        }
        read_ += skip + frames;
        refilling_ = false;
    }

    double latency(const EffectParameters& p, double sampleRate) const override {
        // The queue's depth plus the stretcher's own delay at this pitch, between the measured half octaves.
        const double position = std::clamp((p[pitchIndex] + 2400.0) / 600.0, 0.0, delays_.size() - 1.0);
        const auto below = static_cast<std::size_t>(position);
        const std::size_t above = std::min(below + 1, delays_.size() - 1);
        const double delay = delays_[below] + (position - below) * (delays_[above] - delays_[below]);
        return (static_cast<double>(depth_.load(std::memory_order_relaxed)) + delay) / sampleRate;
    }

private:
    // The stretcher's delay depends on the pitch in a way its own estimate does not capture (its
    // resampler adds to it once it has run), so it is measured: a click through the stretcher at every
    // half octave from −2 to +2 octaves, timed by the centre of the answer's energy.
    void measureDelays() {
        const std::size_t block = std::min<std::size_t>(256, maximumFrames_);
        // The click comes once the stretcher runs steadily, as it does while the unit plays.
        const std::size_t click = 8 * block;
        for (std::size_t k = 0; k < delays_.size(); ++k) {
            stretcher_->reset();
            stretcher_->setPitchScale(std::exp2((static_cast<double>(k) - 4.0) / 2.0));
            padStretcher();
            const std::size_t listen = click + 2 * stretcher_->getStartDelay() + 2048;
            double energy = 0, moment = 0;
            std::size_t heard = 0;
            for (std::size_t fed = 0; heard < listen; fed += block) {
                for (auto& scratch : scratch_) std::fill(scratch.begin(), scratch.end(), 0.0f);
                if (fed == click) scratch_[0][0] = scratch_[1][0] = 1.0f;
                stretcher_->process(scratchPointers(), block, false);
                for (int available = stretcher_->available(); available > 0; available = stretcher_->available()) {
                    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(available), maximumFrames_);
                    stretcher_->retrieve(scratchPointers(), n);
                    for (std::size_t i = 0; i < n; ++i, ++heard) {
                        const double e = double(scratch_[0][i]) * scratch_[0][i];
                        energy += e, moment += e * (static_cast<double>(heard) - static_cast<double>(click));
                    }
                }
            }
            delays_[k] = energy > 0 ? moment / energy : static_cast<double>(stretcher_->getStartDelay());
        }
    }

    // The resampler grows its tables the first time it moves between steep ratios; jumping between the
    // extremes of the range here leaves nothing for the render thread to allocate.
    void primeResampler() {
        const std::size_t block = std::min<std::size_t>(256, maximumFrames_);
        for (auto& scratch : scratch_) std::fill(scratch.begin(), scratch.end(), 0.0f);
        for (const double scale : {0.25, 4.0, 0.5, 2.0}) {
            stretcher_->setPitchScale(scale);
            for (int i = 0; i < 8; ++i) {
                stretcher_->process(scratchPointers(), block, false);
                for (int available = stretcher_->available(); available > 0; available = stretcher_->available())
                    stretcher_->retrieve(scratchPointers(),
                                         std::min<std::size_t>(static_cast<std::size_t>(available), maximumFrames_));
            }
        }
    }

    // Silence ahead of the input lets the stretcher deliver from the first buffer on.
    void padStretcher() noexcept {
        for (auto& scratch : scratch_) std::fill(scratch.begin(), scratch.end(), 0.0f);
        for (std::size_t pad = stretcher_->getPreferredStartPad(); pad > 0;) {
            const std::size_t n = std::min<std::size_t>(pad, maximumFrames_);
            stretcher_->process(scratchPointers(), n, false);
            pad -= n;
        }
    }

    float* const* scratchPointers() noexcept {
        scratchPointers_ = {scratch_[0].data(), scratch_[channels_ > 1 ? 1 : 0].data()};
        return scratchPointers_.data();
    }

    void drainStretcher() noexcept {
        for (;;) {
            const int available = stretcher_->available();
            const std::size_t room = queue_[0].size() - (write_ - read_);
            const std::size_t n = std::min({static_cast<std::size_t>(std::max(available, 0)), maximumFrames_, room});
            if (n == 0) return;
            stretcher_->retrieve(scratchPointers(), n);
            for (std::uint32_t c = 0; c < channels_; ++c)
                for (std::size_t i = 0; i < n; ++i) queue_[c][(write_ + i) & mask_] = scratch_[c][i];
            write_ += n;
        }
    }

    std::uint32_t channels_ = 2;
    std::size_t maximumFrames_ = 0;
    std::unique_ptr<RubberBandStretcher> stretcher_;
    // Frames from input to the stretcher's output at −2400, −1800, … +2400 cents.
    std::array<double, 9> delays_{};
    float scale_ = 1.0f;

    // The output queue: one ring per channel, read and write counts shared.
    std::array<std::vector<float>, 2> queue_;
    std::size_t mask_ = 0;
    std::size_t read_ = 0, write_ = 0;
    std::size_t startingDepth_ = 0, maximumDepth_ = 0, excess_ = 0;
    std::atomic<std::size_t> depth_{0};
    bool refilling_ = false;

    std::array<std::vector<float>, 2> scratch_;
    std::array<float*, 2> scratchPointers_{};
};

std::vector<EffectParameter> parameters() {
    return {effectParameter(P::pitch, "pitch", "Pitch", AudioUnitParameterUnit::cents, -2400, 2400, 0)};
}

}  // namespace

TimePitchUnit::TimePitchUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<TimePitchKernel>()) {}

}  // namespace fw
