// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/PeakLimiterUnit.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "Accelerate/DelayCrossfade.hpp"
#include "Accelerate/DelayLine.hpp"
#include "Accelerate/SmoothedValue.hpp"

namespace fw {

namespace {

using P = PeakLimiterUnit;

// Holds peaks to a fixed ceiling by delaying the audio and lowering the gain ahead of them. For
// each sample the kernel applies the pre-gain, finds the loudest channel and the gain it needs,
// holds the smallest such gain over the attack window, lets it recover gradually and averages it
// over the same window. All channels share the resulting gain, so their balance is kept. window_
// ties the stages together: hold, average and audio delay must follow the same length. prepare
// sizes the buffers for the longest attack, so that process can change the window without resizing
// them.
constexpr float maximumAttack = 0.03f;
constexpr float delayFadeSeconds = 0.005f;

// An attack of 0.012 s at 48 kHz is 576 samples. The minimum of 1 keeps the average's divisor
// above zero and the delay of window − 1 from wrapping below zero.
std::size_t windowFor(float attackSeconds, double sampleRate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(attackSeconds * sampleRate)));
}

float linearGain(float dB) { return std::pow(10.0f, dB / 20.0f); }

class LimiterKernel final : public EffectKernel {
public:
    void prepare(const EffectParameters& p, double sampleRate, std::uint32_t, std::uint32_t) override {
        sampleRate_ = sampleRate;
        longest_ = windowFor(maximumAttack, sampleRate);
        for (DelayLine& line : delays_) line.prepare(longest_);
        releaseHistory_.prepare(longest_);
        // A power of two lets ring positions wrap with a mask. At 48 kHz the longest window is
        // 1440, and 1441 rounds up to 2048; the extra place is for the newest candidate, added
        // before expired ones are dropped.
        const std::size_t holdCapacity = std::bit_ceil(longest_ + 1);
        holdValues_.assign(holdCapacity, 0.0f);
        holdTimes_.assign(holdCapacity, 0);
        holdMask_ = holdCapacity - 1;
        delay_.prepare(static_cast<std::size_t>(delayFadeSeconds * sampleRate));
        preGain_.prepare(static_cast<float>(sampleRate), 0.01f);
        reset(p);
    }

    void reset(const EffectParameters& p) noexcept override {
        for (DelayLine& line : delays_) line.reset();
        releaseHistory_.reset();
        window_ = windowFor(p[P::attackTime], sampleRate_);
        // The history is silence, which needs no gain reduction.
        for (std::size_t i = 0; i < longest_; ++i) releaseHistory_.push(1.0f);
        // A window full of ones sums to its length, so the average starts at 1.
        sum_ = static_cast<double>(window_);
        released_ = 1.0f;
        holdFirst_ = holdCount_ = 0;
        time_ = 0;
        delay_.reset(window_ - 1);
        preGain_.reset(linearGain(p[P::preGain]));
    }

    void process(const EffectParameters& p, float* const* channels, std::uint32_t channelCount,
                 std::uint32_t frames) noexcept override {
        // This must come before share is computed, which divides by the window now in force.
        setWindow(windowFor(p[P::attackTime], sampleRate_));
        preGain_.setTarget(linearGain(p[P::preGain]));
        // A one-pole step: after one decay time about 37 % (1/e) of the gap is left.
        const float release = 1.0f - std::exp(-1.0f / (p[P::decayTime] * static_cast<float>(sampleRate_)));
        const double share = 1.0 / static_cast<double>(window_);
        for (std::uint32_t i = 0; i < frames; ++i) {
            const float gain = preGain_.next();
            float peak = 0.0f;
            for (std::uint32_t c = 0; c < channelCount; ++c) peak = std::max(peak, std::abs(channels[c][i] * gain));
            // A peak of 2 needs a gain of about 0.446. Silence takes the other branch, so there is
            // no division by zero.
            const float needed = peak > P::ceiling ? P::ceiling / peak : 1.0f;

            const float held = holdMinimum(needed);
            // Falls at once, recovers over the decay time; never above what the window needs.
            released_ = held < released_ ? held : released_ + (held - released_) * release;
            // The read comes before the push, while the value that leaves the window is still
            // window_ places back.
            sum_ += released_ - releaseHistory_.read(window_);
            releaseHistory_.push(released_);
            const auto reduction = static_cast<float>(sum_ * share);

            const DelayCrossfade::Taps taps = delay_.next();
            for (std::uint32_t c = 0; c < channelCount; ++c) {
                DelayLine& line = delays_[c];
                line.push(channels[c][i] * gain);
                // After the push, read(1) is the newest sample, hence the + 1 on each delay.
                const float from = line.read(taps.from + 1), to = line.read(taps.to + 1);
                const float limited = (from + taps.mix * (to - from)) * reduction;
                // Rounding in the average must not let a sample through above the ceiling.
                channels[c][i] = std::clamp(limited, -P::ceiling, P::ceiling);
            }
        }
    }

    double latency(const EffectParameters& p, double sampleRate) const override {
        return static_cast<double>(windowFor(p[P::attackTime], sampleRate) - 1) / sampleRate;
    }
    // The look-ahead, then the gain's recovery to within −100 dB of unity.
    double tailTime(const EffectParameters& p, double sampleRate) const override {
        return latency(p, sampleRate) + p[P::decayTime] * std::log(1e5);
    }

private:
    // The smallest needed gain of the last window_ samples: a queue of candidates ascending in value.
    float holdMinimum(float needed) noexcept {
        while (holdCount_ > 0 && holdValues_[(holdFirst_ + holdCount_ - 1) & holdMask_] >= needed) --holdCount_;
        // Older candidates that were no smaller have been removed: they would expire sooner and
        // could not become the minimum again. Needs of 0.9, 0.5 and 0.7 leave 0.5 and 0.7.
        holdValues_[(holdFirst_ + holdCount_) & holdMask_] = needed;
        holdTimes_[(holdFirst_ + holdCount_) & holdMask_] = time_;
        ++holdCount_;
        while (time_ - holdTimes_[holdFirst_] >= window_) holdFirst_ = (holdFirst_ + 1) & holdMask_, --holdCount_;
        ++time_;
        // The newest candidate had age 0 when expired ones were dropped, so the queue is not empty
        // here.
        return holdValues_[holdFirst_];
    }

    // A new attack time: the audio crossfades to the new delay and the average spans the new window.
    void setWindow(std::size_t window) noexcept {
        if (window == window_) return;
        window_ = window;
        delay_.setTarget(window - 1);
        sum_ = 0;
        // The running sum covers the old window only, so it is rebuilt from the history, newest
        // value first.
        for (std::size_t k = 1; k <= window; ++k) sum_ += releaseHistory_.read(k);
    }

    double sampleRate_ = 48000;
    std::array<DelayLine, EffectUnit::maximumChannels> delays_;
    DelayLine releaseHistory_;
    std::vector<float> holdValues_;
    std::vector<std::uint64_t> holdTimes_;
    std::size_t holdFirst_ = 0, holdCount_ = 0, holdMask_ = 0;
    std::size_t longest_ = 1;
    std::uint64_t time_ = 0;
    std::size_t window_ = 1;
    double sum_ = 1;
    float released_ = 1.0f;
    DelayCrossfade delay_;
    SmoothedValue preGain_;
};

std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    // The attack's upper limit is the constant that sizes the buffers; raising one without the
    // other would outgrow them.
    return {effectParameter(P::attackTime, "attackTime", "Attack Time", U::seconds, 0.001f, maximumAttack, 0.012f),
            effectParameter(P::decayTime, "decayTime", "Decay Time", U::seconds, 0.001f, 0.06f, 0.024f),
            effectParameter(P::preGain, "preGain", "Pre-Gain", U::decibels, -40, 40, 0)};
}

}  // namespace

PeakLimiterUnit::PeakLimiterUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<LimiterKernel>()) {}

}  // namespace fw
