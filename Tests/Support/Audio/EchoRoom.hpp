// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

// Synthetic material for echo cancellation: speech-like far-end talk and the room that carries it from
// the loudspeaker to the microphone.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace fw::test {

/// Far-end talk at `rate`, irregular where speechLike() is regular, so that only the true echo path lines
/// it up with itself: syllables of 120 to 300 ms, four in five voiced (a glottal pulse train with gliding
/// pitch between 90 and 250 Hz through three formants), the rest hiss through high formants, with a pause
/// of 150 to 400 ms after every seventh syllable. Scaled to `rms` over the syllables.
inline std::vector<float> farEndTalk(std::size_t frames, unsigned seed, double rms = 0.1, int rate = 48000) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> x(frames, 0.0);
    double glottal = 0, phase = 0;
    double state[3][2] = {};
    std::size_t at = 0;
    for (int syllable = 0; at < frames; ++syllable) {
        if (syllable > 0 && syllable % 7 == 0)
            at += static_cast<std::size_t>((0.15 + 0.25 * uniform(random)) * rate);
        const auto length = static_cast<std::size_t>((0.12 + 0.18 * uniform(random)) * rate);
        const bool voiced = uniform(random) < 0.8;
        const double pitchFrom = 90 + 120 * uniform(random),
                     pitchTo = pitchFrom * (0.8 + 0.4 * uniform(random));
        const double formants[3] = {voiced ? 300 + 500 * uniform(random) : 2500 + 1000 * uniform(random),
                                    voiced ? 900 + 1400 * uniform(random) : 4000 + 2000 * uniform(random),
                                    voiced ? 2400 + 800 * uniform(random) : 6500 + 1500 * uniform(random)};
        const double bandwidths[3] = {90, 120, 200};
        for (std::size_t i = 0; i < length && at < frames; ++i, ++at) {
            const double t = static_cast<double>(i) / static_cast<double>(length);
            double excitation;
            if (voiced) {
                phase += (pitchFrom + (pitchTo - pitchFrom) * t) / rate;
                const double pulse = phase >= 1 ? 1.0 : 0.0;
                if (phase >= 1) phase -= 1;
                glottal = 0.85 * glottal + pulse;
                excitation = glottal + 0.02 * gauss(random);
            } else {
                excitation = 0.3 * gauss(random);
            }
            double y = 0;
            for (int k = 0; k < 3; ++k) {
                const double r = std::exp(-M_PI * bandwidths[k] / rate);
                const double theta = 2 * M_PI * formants[k] / rate;
                const double v =
                    (1 - r) * excitation + 2 * r * std::cos(theta) * state[k][0] - r * r * state[k][1];
                state[k][1] = state[k][0];
                state[k][0] = v;
                y += v / (k + 1);
            }
            x[at] = std::sin(M_PI * t) * y;
        }
    }
    double sum = 0;
    std::size_t voicedSamples = 0;
    for (double v : x) {
        if (v != 0) sum += v * v, ++voicedSamples;
    }
    const double gain = rms / std::sqrt(sum / static_cast<double>(std::max<std::size_t>(voicedSamples, 1)));
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(gain * x[i]);
    return out;
}

/// A small room: the direct sound `delaySeconds` after the loudspeaker at `gain`, then 80 reflections
/// over the next 100 ms, denser early and decaying with a 25 ms time constant.
struct EchoRoom {
    struct Tap {
        std::size_t at;
        float gain;
    };
    std::vector<Tap> taps;

    EchoRoom(double delaySeconds, unsigned seed, double gain = 0.5, int rate = 48000) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> uniform(0.0, 1.0);
        const auto direct = static_cast<std::size_t>(delaySeconds * rate);
        taps.push_back({direct, static_cast<float>(gain)});
        for (int k = 0; k < 80; ++k) {
            const double t = 0.002 + 0.1 * uniform(random) * uniform(random);
            const double sign = uniform(random) < 0.5 ? -1 : 1;
            const double a = gain * 0.6 * std::exp(-t / 0.025) * sign * (0.5 + 0.5 * uniform(random));
            taps.push_back({direct + static_cast<std::size_t>(t * rate), static_cast<float>(a)});
        }
    }

    /// What the microphone hears of `loudspeaker`.
    std::vector<float> hear(const std::vector<float>& loudspeaker) const {
        std::vector<float> y(loudspeaker.size(), 0.0f);
        for (const Tap& tap : taps) {
            for (std::size_t i = tap.at; i < loudspeaker.size(); ++i)
                y[i] += tap.gain * loudspeaker[i - tap.at];
        }
        return y;
    }
};

}  // namespace fw::test
