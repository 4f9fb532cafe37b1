// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/DelayUnit.hpp"

#include <array>
#include <cmath>
#include <limits>

#include "Accelerate/Biquad.hpp"
#include "Accelerate/DelayCrossfade.hpp"
#include "Accelerate/DelayLine.hpp"
#include "Accelerate/SmoothedValue.hpp"

namespace fw {

namespace {

using P = DelayUnit;

// Delays each channel, low-passes what comes back, feeds part of it into the line again and mixes
// it with the input. process() takes the parameters as targets once per block and moves towards
// them sample by sample, so prepare() or reset() must have set the starting values before. Both
// channels share the taps and glides, while each has its own line and filter state. The parameter
// table at the end sets the ranges that the kernel's arithmetic relies on.
constexpr float timeFadeSeconds = 0.03f;
constexpr float butterworthQ = 0.70710678f;
constexpr std::uint32_t cutoffInterval = 16;

class DelayKernel final : public EffectKernel {
public:
    // sampleRate_ comes first because delayFor() and lowPass() compute with it. The lines are
    // sized for the longest delay, 96000 samples at 48 kHz, so every delayTime within its range
    // fits.
    void prepare(const EffectParameters& p, double sampleRate, std::uint32_t, std::uint32_t) override {
        sampleRate_ = static_cast<float>(sampleRate);
        for (DelayLine& line : lines_) line.prepare(delayFor(P::maximumDelayTime));
        time_.prepare(static_cast<std::size_t>(timeFadeSeconds * sampleRate_));
        // The share of the remaining way, in octaves, that one interval covers for a time constant
        // of 20 ms: at 48 kHz 1 − e^(−16/960), about 0.0165.
        cutoffGlide_ = 1.0f - std::exp(-static_cast<float>(cutoffInterval) / (0.02f * sampleRate_));
        for (SmoothedValue* control : {&wet_, &feedback_}) control->prepare(sampleRate_, 0.01f);
        reset(p);
    }

    void reset(const EffectParameters& p) noexcept override {
        for (DelayLine& line : lines_) line.reset();
        time_.reset(delayFor(p[P::delayTime]));
        cutoff_ = p[P::lowPassCutoff];
        lowPassFrom_ = lowPassTo_ = lowPass(cutoff_);
        cutoffMoving_ = false;
        // Assigning the whole design replaces z1 and z2 as well, so nothing heard earlier rings
        // on.
        for (Biquad& filter : filters_) filter = lowPassTo_;
        wet_.reset(p[P::wetDryMix] / 100.0f);
        feedback_.reset(p[P::feedback] / 100.0f);
    }

    void process(const EffectParameters& p, float* const* channels, std::uint32_t channelCount,
                 std::uint32_t frames) noexcept override {
        time_.setTarget(delayFor(p[P::delayTime]));
        wet_.setTarget(p[P::wetDryMix] / 100.0f);
        feedback_.setTarget(p[P::feedback] / 100.0f);
        const float cutoffTarget = p[P::lowPassCutoff];
        // Two named copies rather than an array indexed by channel: their state can stay in registers.
        Biquad left = filters_[0], right = filters_[1];
        for (std::uint32_t i = 0; i < frames; ++i) {
            if (i % cutoffInterval == 0) glideCutoff(cutoffTarget);
            if (cutoffMoving_) {
                // Runs from 1/16 to 16/16, so a full interval ends exactly on lowPassTo_, from
                // which the next one starts.
                const float t = static_cast<float>(i % cutoffInterval + 1) / cutoffInterval;
                const Biquad step = Biquad::interpolate(lowPassFrom_, lowPassTo_, t);
                left.takeCoefficients(step);
                right.takeCoefficients(step);
            }
            const DelayCrossfade::Taps taps = time_.next();
            const float wet = wet_.next(), feedback = feedback_.next();
            const auto channel = [&](std::uint32_t c, Biquad& filter) {
                DelayLine& line = lines_[c];
                const float x = channels[c][i];
                // A delay of 0 is the input itself, and is not fed back: that would be a loop without delay.
                const float from = taps.from == 0 ? x : line.read(taps.from);
                const float to = taps.to == 0 ? x : line.read(taps.to);
                const float delayed = filter.process(from + taps.mix * (to - from));
                line.push(taps.to == 0 ? x : x + feedback * delayed);
                // A wet share of 0.5 turns an input of 0.4 and a delayed 0.2 into 0.3.
                channels[c][i] = x + wet * (delayed - x);
            };
            if (channelCount > 0) channel(0, left);
            if (channelCount > 1) channel(1, right);
        }
        filters_ = {left, right};
        // A NaN or infinity in the state of a recursive filter would feed itself for good, so it
        // is cleared before the next block.
        for (Biquad& filter : filters_)
            if (!std::isfinite(filter.z1) || !std::isfinite(filter.z2)) filter.reset();
    }

    // Every repeat until the fed-back echo has fallen to −100 dB; a feedback of (nearly) all repeats
    // for good.
    double tailTime(const EffectParameters& p, double) const override {
        const double feedback = std::abs(p[P::feedback] / 100.0);
        if (feedback >= 0.999) return std::numeric_limits<double>::infinity();
        // At 50 % feedback ln(1e-5) ÷ ln(0.5) is 16.6, hence 17 repeats; with the first echo and a
        // delay of 1 s the tail is 18.03 s. Zero feedback skips the logarithm and leaves the one
        // echo.
        const double repeats = feedback > 0 ? std::ceil(std::log(1e-5) / std::log(feedback)) : 0;
        return (repeats + 1) * p[P::delayTime] + timeFadeSeconds;
    }

private:
    std::size_t delayFor(float seconds) const noexcept {
        return static_cast<std::size_t>(std::lround(seconds * sampleRate_));
    }

    Biquad lowPass(float cutoff) const noexcept {
        return Biquad::design(BiquadShape::lowPass, cutoff, 0.0f, butterworthQ, sampleRate_);
    }

    // The cut-off glides in octaves: a new design every cutoffInterval samples, reached sample by sample.
    void glideCutoff(float target) noexcept {
        lowPassFrom_ = lowPassTo_;
        cutoffMoving_ = cutoff_ != target;
        if (!cutoffMoving_) return;
        const float next = cutoff_ * std::pow(target / cutoff_, cutoffGlide_);
        // The glide only ever approaches its target, so it snaps within a thousandth of an octave;
        // otherwise new designs would go on being computed. From 15000 towards 7500 Hz the first
        // step at 48 kHz lands near 14829 Hz.
        cutoff_ = std::abs(std::log2(target / next)) < 0.001f ? target : next;
        lowPassTo_ = lowPass(cutoff_);
    }

    float sampleRate_ = 48000.0f;
    std::array<DelayLine, EffectUnit::maximumChannels> lines_;
    std::array<Biquad, EffectUnit::maximumChannels> filters_;
    float cutoff_ = 15000.0f;
    float cutoffGlide_ = 1.0f;
    Biquad lowPassFrom_, lowPassTo_;
    bool cutoffMoving_ = false;
    DelayCrossfade time_;
    SmoothedValue wet_, feedback_;
};

// The order must match the Parameter addresses: EffectUnit stores values by position in this
// table, while the kernel looks them up by address.
std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    return {effectParameter(P::wetDryMix, "wetDryMix", "Dry/Wet Mix", U::percent, 0, 100, 50),
            effectParameter(P::delayTime, "delayTime", "Delay Time", U::seconds, 0, P::maximumDelayTime, 1),
            effectParameter(P::feedback, "feedback", "Feedback", U::percent, -100, 100, 50),
            effectParameter(P::lowPassCutoff, "lowPassCutoff", "Low-Pass Cutoff Frequency", U::hertz, 10, 24000,
                            15000)};
}

}  // namespace

DelayUnit::DelayUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<DelayKernel>()) {}

}  // namespace fw
