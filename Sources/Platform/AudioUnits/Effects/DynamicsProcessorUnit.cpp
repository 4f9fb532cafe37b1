// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/DynamicsProcessorUnit.hpp"

#include <algorithm>
#include <cmath>

#include "Accelerate/SmoothedValue.hpp"

namespace fw {

namespace {

using P = DynamicsProcessorUnit;

// The detector's floor: quieter than anything a 24-bit converter delivers.
constexpr float floorLevel = 1e-6f;
// Follows the loudest channel's level and turns it into one gain for all channels, sample by
// sample. process() sets the control targets, smooths the peak into an envelope, converts that to
// dB, adds compression or expansion to the master gain and applies the sum. The envelope and the
// gliding controls carry over from block to block, so prepare() or reset() must run before the
// first one. Attack and release do not glide; they are fixed for a block.
constexpr float controlGlideSeconds = 0.02f;

// The share of a distance that is left after one sample; after `seconds` about 37 % remains. 1 ms
// at 48 kHz gives e^(−1/48), about 0.979. Needs a time above zero, which the parameter ranges
// ensure.
float coefficientFor(float seconds, float sampleRate) { return std::exp(-1.0f / (seconds * sampleRate)); }

class DynamicsKernel final : public EffectKernel {
public:
    void prepare(const EffectParameters& p, double sampleRate, std::uint32_t, std::uint32_t) override {
        sampleRate_ = static_cast<float>(sampleRate);
        for (SmoothedValue* control : {&threshold_, &ratio_, &expansionThreshold_, &expansionRatio_, &masterGain_})
            control->prepare(sampleRate_, controlGlideSeconds);
        reset(p);
    }

    void reset(const EffectParameters& p) noexcept override {
        envelope_ = floorLevel;
        // Targets first, then each control jumps to its own target, so nothing glides in from old
        // values.
        takeControls(p);
        for (SmoothedValue* control : {&threshold_, &ratio_, &expansionThreshold_, &expansionRatio_, &masterGain_})
            control->reset(control->target());
    }

    void process(const EffectParameters& p, float* const* channels, std::uint32_t channelCount,
                 std::uint32_t frames) noexcept override {
        takeControls(p);
        const float attack = coefficientFor(p[P::attackTime], sampleRate_);
        const float release = coefficientFor(p[P::releaseTime], sampleRate_);
        float envelope = envelope_;
        for (std::uint32_t i = 0; i < frames; ++i) {
            float peak = 0.0f;
            for (std::uint32_t c = 0; c < channelCount; ++c) peak = std::max(peak, std::abs(channels[c][i]));
            const float a = peak > envelope ? attack : release;
            // The floor keeps the logarithm below finite in silence: 1e-6 is −120 dB.
            envelope = std::max(peak + (envelope - peak) * a, floorLevel);

            const float level = 20.0f * std::log10(envelope);
            const float t = threshold_.next(), r = ratio_.next();
            // Expansion may not start above the compression threshold, or the gain would jump
            // where the level crosses it.
            const float et = std::min(expansionThreshold_.next(), t), er = expansionRatio_.next();
            float gainDB = masterGain_.next();
            // With a threshold of −20 dB and a ratio of 4, a level of −8 dB is 12 dB over and gets
            // −9 dB. Below an expansion threshold of −60 dB, a level of −70 dB at ratio 2 gets −10
            // dB; that cut stops at −120 dB.
            if (level > t) gainDB += (level - t) * (1.0f / r - 1.0f);
            else if (level < et) gainDB += std::max((et - level) * (1.0f - er), -120.0f);
            const float gain = std::pow(10.0f, gainDB / 20.0f);
            for (std::uint32_t c = 0; c < channelCount; ++c) channels[c][i] *= gain;
        }
        envelope_ = envelope;
    }

    // The release, from full scale down to the envelope's floor: until then the gain it will apply to
    // the next sound is still moving.
    double tailTime(const EffectParameters& p, double) const override {
        // ln(1e6) is about 13.8 time constants: a release of 0.05 s gives roughly 0.71 s.
        return p[P::releaseTime] * std::log(1.0 / floorLevel) + controlGlideSeconds;
    }

private:
    // A threshold of −20 dB with 5 dB head room gives a ratio of 4; with 30 dB it would be 0.67
    // and is raised to 1. A threshold of 0 dB or more turns compression off.
    void takeControls(const EffectParameters& p) noexcept {
        const float t = p[P::threshold];
        threshold_.setTarget(t);
        // The head room is where a full-scale input ends up above the threshold.
        ratio_.setTarget(t < 0.0f ? std::max(1.0f, -t / p[P::headRoom]) : 1.0f);
        expansionThreshold_.setTarget(p[P::expansionThreshold]);
        expansionRatio_.setTarget(p[P::expansionRatio]);
        masterGain_.setTarget(p[P::masterGain]);
    }

    float sampleRate_ = 48000.0f;
    float envelope_ = floorLevel;
    SmoothedValue threshold_, ratio_, expansionThreshold_, expansionRatio_, masterGain_;
};

// Table order must equal the Parameter addresses, by which the kernel indexes the values.
std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    return {
        effectParameter(P::threshold, "threshold", "Threshold", U::decibels, -40, 20, -20),
        effectParameter(P::headRoom, "headRoom", "Head Room", U::decibels, 0.1f, 40, 5),
        effectParameter(P::expansionRatio, "expansionRatio", "Expansion Ratio", U::ratio, 1, 50, 2),
        effectParameter(P::expansionThreshold, "expansionThreshold", "Expansion Threshold", U::decibels, -100, 0, -100),
        effectParameter(P::attackTime, "attackTime", "Attack Time", U::seconds, 0.0001f, 0.2f, 0.001f),
        effectParameter(P::releaseTime, "releaseTime", "Release Time", U::seconds, 0.01f, 3, 0.05f),
        effectParameter(P::masterGain, "masterGain", "Master Gain", U::decibels, -40, 40, 0),
    };
}

}  // namespace

DynamicsProcessorUnit::DynamicsProcessorUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<DynamicsKernel>()) {}

}  // namespace fw
