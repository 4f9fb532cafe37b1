// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "AudioUnits/Effects/ReverbUnit.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "Accelerate/Biquad.hpp"
#include "Accelerate/DelayCrossfade.hpp"
#include "Accelerate/DelayLine.hpp"
#include "Accelerate/SmoothedValue.hpp"

namespace fw {

namespace {

using P = ReverbUnit;

// Produces reverberation with a feedback delay network. The input is mixed to mono, pre-delayed,
// smeared by four diffusers and fed into eight delay lines. On each round a line's output passes a
// high shelf and a gain, hadamard mixes all eight, and the result is written back with the new
// input. The lines' raw outputs, summed with two sign patterns, make the left and right wet
// signals, which are blended with the dry input. Changes of size and damping glide: from_ and to_
// hold the line settings at both ends of each 16-sample interval.
constexpr std::size_t lines = 8;
// Line lengths at 48 kHz (24 to 60 ms), mutually prime so their echoes do not pile up.
constexpr std::array<float, lines> lineLengths{1153, 1327, 1559, 1801, 2053, 2311, 2593, 2887};
// The input diffusers at 48 kHz, with their feedback gains.
constexpr std::array<float, 4> diffuserLengths{229, 173, 611, 447};
constexpr std::array<float, 4> diffuserGains{0.75f, 0.75f, 0.625f, 0.625f};
// How the mono input enters the lines and how the two outputs take them: orthogonal sign patterns.
constexpr std::array<float, lines> inputSigns{1, -1, 1, 1, -1, 1, -1, -1};
constexpr std::array<float, lines> leftSigns{1, -1, 1, -1, 1, -1, 1, -1};
constexpr std::array<float, lines> rightSigns{1, 1, -1, -1, 1, 1, -1, -1};
constexpr float outputScale = 0.35f;
constexpr float dampingShelfFrequency = 3000.0f;
constexpr float preDelayFadeSeconds = 0.02f;
// Size and damping glide (time constant 20 ms) with a new design every 16 samples, reached sample by sample.
constexpr std::uint32_t roomInterval = 16;
constexpr float roomGlideSeconds = 0.02f;

// The orthogonal mix of the eight line outputs: a fast Walsh-Hadamard transform, scaled to keep energy.
void hadamard(std::array<float, lines>& v) noexcept {
    // Widths 1, 2 and 4 make three passes of sums and differences. A single 1 among zeros ends as
    // eight values of size 0.354, whose squares again sum to 1, so the mix itself neither adds nor
    // removes energy in the loop.
    for (std::size_t width = 1; width < lines; width *= 2)
        for (std::size_t i = 0; i < lines; i += 2 * width)
            for (std::size_t j = i; j < i + width; ++j) {
                const float a = v[j], b = v[j + width];
                v[j] = a + b;
                v[j + width] = a - b;
            }
    constexpr float scale = 0.35355339f;  // 1/√8
    for (float& x : v) x *= scale;
}

class ReverbKernel final : public EffectKernel {
public:
    void prepare(const EffectParameters& p, double sampleRate, std::uint32_t, std::uint32_t) override {
        sampleRate_ = static_cast<float>(sampleRate);
        const float scale = sampleRate_ / 48000.0f;
        for (std::size_t i = 0; i < lines; ++i) {
            // Lengths follow the sample rate so that the echo times stay the same: 1153 samples at
            // 48 kHz become 2306 at 96 kHz.
            lengths_[i] = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(lineLengths[i] * scale)));
            lines_[i].prepare(lengths_[i]);
        }
        for (std::size_t i = 0; i < diffusers_.size(); ++i) {
            diffuserDelays_[i] = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(diffuserLengths[i] * scale)));
            diffusers_[i].prepare(diffuserDelays_[i]);
        }
        // The extra sample is needed because process pushes first and then reads at the delay plus
        // one.
        preDelayLine_.prepare(preDelayFor(P::maximumPreDelay) + 1);
        preDelay_.prepare(static_cast<std::size_t>(preDelayFadeSeconds * sampleRate_));
        mix_.prepare(sampleRate_, 0.01f);
        // The share of the remaining distance covered per interval: at 48 kHz, 1 − exp(−16/960),
        // about 1.7 %.
        roomGlide_ = 1.0f - std::exp(-static_cast<float>(roomInterval) / (roomGlideSeconds * sampleRate_));
        // This comes last because reset designs the room from the line lengths and sample rate set
        // above.
        reset(p);
    }

    void reset(const EffectParameters& p) noexcept override {
        for (DelayLine& line : lines_) line.reset();
        for (DelayLine& diffuser : diffusers_) diffuser.reset();
        preDelayLine_.reset();
        preDelay_.reset(preDelayFor(p[P::preDelay]));
        size_ = p[P::size];
        damping_ = p[P::damping];
        // design reads size_ and damping_, so both are set first. Equal from_ and to_ mean that no
        // glide is under way.
        design(to_);
        from_ = to_;
        roomMoving_ = false;
        gains_ = to_.gains;
        for (std::size_t k = 0; k < lines; ++k) shelves_[k] = to_.shelves[k];
        mix_.reset(p[P::dryWetMix] / 100.0f);
        // process updates the dry and wet gains only while the mix is moving, so their starting
        // values are set here.
        takeMix(mix_.value());
    }

    void process(const EffectParameters& p, float* const* channels, std::uint32_t channelCount,
                 std::uint32_t frames) noexcept override {
        preDelay_.setTarget(preDelayFor(p[P::preDelay]));
        mix_.setTarget(p[P::dryWetMix] / 100.0f);
        const float sizeTarget = p[P::size], dampingTarget = p[P::damping];

        float* left = channels[0];
        // With one channel both pointers are the same, and the mono sum below is simply that
        // channel.
        float* right = channelCount > 1 ? channels[1] : channels[0];
        for (std::uint32_t i = 0; i < frames; ++i) {
            if (i % roomInterval == 0) glideRoom(sizeTarget, dampingTarget);
            if (roomMoving_) {
                // t runs from 1/16 to 1, so the interval's last sample arrives at to_, where the
                // next interval begins.
                const float t = static_cast<float>(i % roomInterval + 1) / roomInterval;
                for (std::size_t k = 0; k < lines; ++k) {
                    shelves_[k].takeCoefficients(Biquad::interpolate(from_.shelves[k], to_.shelves[k], t));
                    gains_[k] = from_.gains[k] + t * (to_.gains[k] - from_.gains[k]);
                }
            }
            const float inL = left[i], inR = right[i];
            const DelayCrossfade::Taps taps = preDelay_.next();
            preDelayLine_.push(0.5f * (inL + inR));
            const float from = preDelayLine_.read(taps.from + 1), to = preDelayLine_.read(taps.to + 1);
            float x = from + taps.mix * (to - from);
            for (std::size_t d = 0; d < diffusers_.size(); ++d) {
                const float delayed = diffusers_[d].read(diffuserDelays_[d]);
                // An all-pass section: the same gain feeds back here and forward below with
                // opposite sign, so the level is equal at all frequencies and the sound is only
                // spread in time.
                const float w = x + diffuserGains[d] * delayed;
                diffusers_[d].push(w);
                x = delayed - diffuserGains[d] * w;
            }

            std::array<float, lines> v;
            float outL = 0.0f, outR = 0.0f;
            for (std::size_t k = 0; k < lines; ++k) {
                const float out = lines_[k].read(lengths_[k]);
                // The outputs are taken before shelf and gain, so a line's first echo is heard
                // without damping, which begins with the next round.
                outL += leftSigns[k] * out;
                outR += rightSigns[k] * out;
                v[k] = shelves_[k].process(out) * gains_[k];
            }
            hadamard(v);
            // Pushing waits until all lines have been read and mixed, since each v[k] now contains
            // a part of every line.
            for (std::size_t k = 0; k < lines; ++k) lines_[k].push(v[k] + inputSigns[k] * x);

            if (!mix_.isSettled()) takeMix(mix_.next());
            outL *= outputScale, outR *= outputScale;
            if (channelCount > 1) {
                left[i] = dry_ * inL + wet_ * outL;
                right[i] = dry_ * inR + wet_ * outR;
            } else {
                left[i] = dry_ * inL + wet_ * 0.5f * (outL + outR);
            }
        }
        for (Biquad& shelf : shelves_)
            if (!std::isfinite(shelf.z1) || !std::isfinite(shelf.z2)) shelf.reset();
    }

    // The pre-delay, then the decay on to −100 dB (the decay time is to −60 dB), and the diffusers.
    double tailTime(const EffectParameters& p, double) const override {
        // With the defaults this is 0.02 + 1.34 · 100/60 + 0.1, about 2.36 s.
        return p[P::preDelay] + P::decayTime(p[P::size]) * 100.0 / 60.0 + 0.1;
    }

private:
    std::size_t preDelayFor(float seconds) const noexcept {
        return static_cast<std::size_t>(std::lround(seconds * sampleRate_));
    }

    // What every line does to its sound once round: a gain and a high shelf.
    struct Room {
        std::array<float, lines> gains{};
        std::array<Biquad, lines> shelves;
    };

    // Each line loses 60 dB per decay time at low frequencies; its shelf takes the extra loss that makes
    // the high frequencies die away in (1 − 0.85 · damping) of that time.
    void design(Room& room) const noexcept {
        const float decay = P::decayTime(size_);
        // The factor 0.85 keeps this time above zero: full damping still leaves 15 % of the decay.
        const float highDecay = decay * (1.0f - 0.85f * damping_ / 100.0f);
        for (std::size_t k = 0; k < lines; ++k) {
            const float seconds = static_cast<float>(lengths_[k]) / sampleRate_;
            // A 25 ms line with a decay of 1.5 s loses 1 dB per round. At full damping its highs
            // must lose about 6.7 dB, so the shelf supplies the other −5.7 dB.
            const float lowDB = -60.0f * seconds / decay, highDB = -60.0f * seconds / highDecay;
            room.gains[k] = std::pow(10.0f, lowDB / 20.0f);
            room.shelves[k] = Biquad::design(BiquadShape::highShelf, dampingShelfFrequency, highDB - lowDB,
                                             0.70710678f, sampleRate_);
        }
    }

    void glideRoom(float sizeTarget, float dampingTarget) noexcept {
        from_ = to_;
        roomMoving_ = size_ != sizeTarget || damping_ != dampingTarget;
        if (!roomMoving_) return;
        auto step = [this](float& value, float target) {
            // Each step covers only a share of the distance, so the last 0.01 is jumped. The value
            // then equals its target, and glideRoom can stop designing filters.
            value = std::abs(target - value) < 0.01f ? target : value + roomGlide_ * (target - value);
        };
        step(size_, sizeTarget);
        step(damping_, dampingTarget);
        design(to_);
    }

    void takeMix(float mix) noexcept {
        // Cosine and sine keep the sum of the squared gains at 1: a mix of 0.5 gives about 0.707
        // for each.
        dry_ = std::cos(mix * std::numbers::pi_v<float> / 2.0f);
        wet_ = std::sin(mix * std::numbers::pi_v<float> / 2.0f);
    }

    float sampleRate_ = 48000.0f;
    std::array<DelayLine, lines> lines_;
    std::array<std::size_t, lines> lengths_{};
    std::array<float, lines> gains_{};
    std::array<Biquad, lines> shelves_;
    std::array<DelayLine, 4> diffusers_;
    std::array<std::size_t, 4> diffuserDelays_{};
    DelayLine preDelayLine_;
    DelayCrossfade preDelay_;
    float size_ = 50.0f, damping_ = 50.0f;
    float roomGlide_ = 1.0f;
    Room from_, to_;
    bool roomMoving_ = false;
    SmoothedValue mix_;
    float dry_ = 0.0f, wet_ = 1.0f;
};

std::vector<EffectParameter> parameters() {
    using U = AudioUnitParameterUnit;
    // The kernel indexes its values with these addresses, so each entry's place must equal its
    // address.
    return {effectParameter(P::dryWetMix, "dryWetMix", "Dry/Wet Mix", U::percent, 0, 100, 100),
            effectParameter(P::size, "size", "Size", U::percent, 0, 100, 50),
            effectParameter(P::damping, "damping", "High-Frequency Damping", U::percent, 0, 100, 50),
            effectParameter(P::preDelay, "preDelay", "Pre-Delay", U::seconds, 0, P::maximumPreDelay, 0.02f)};
}

}  // namespace

float ReverbUnit::decayTime(float sizePercent) noexcept {
    // Equal steps of size multiply the time by equal factors: 0 gives 0.3 s, 50 about 1.34 s and
    // 100 gives 6 s.
    return 0.3f * std::pow(20.0f, sizePercent / 100.0f);
}

ReverbUnit::ReverbUnit(const AudioComponentDescription& d, AudioComponentInstantiationOptions options)
    : EffectUnit(d, options, parameters(), std::make_unique<ReverbKernel>()) {}

}  // namespace fw
