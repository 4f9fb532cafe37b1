// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Accelerate/Biquad.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fw {

namespace {

// Turns a filter shape and its settings into one second-order section, filters blocks through it
// and computes its gain at a frequency. design() returns a section with its coefficients divided
// by a0 and its state at zero. process() carries z1 and z2 from one block to the next, so the
// blocks of a signal must go through the same object in order. magnitudeDB() uses the coefficients
// alone, so it can be asked before or between blocks without disturbing the state.
constexpr double twoPi = 2.0 * std::numbers::pi;
constexpr double butterworthQ = std::numbers::sqrt2 / 2.0;

bool isResonant(BiquadShape shape) {
    return shape == BiquadShape::lowPass || shape == BiquadShape::highPass ||
           shape == BiquadShape::lowShelf || shape == BiquadShape::highShelf;
}

}  // namespace

Biquad Biquad::design(BiquadShape shape, float frequency, float gainDB, float q, float sampleRate) noexcept {
    // NaN parameters fall back to values that still give a stable section.
    if (!std::isfinite(sampleRate) || sampleRate <= 0.0f) return {};
    // Only NaN is replaced here: an infinite frequency passes on and is clamped to the nearer
    // limit below, while an infinite gain becomes 0 dB.
    if (std::isnan(frequency)) frequency = 1000.0f;
    if (!std::isfinite(gainDB)) gainDB = 0.0f;
    gainDB = std::clamp(gainDB, -highestGainDB, highestGainDB);
    if (std::isnan(q)) q = 0.707f;
    const double rate = sampleRate, nyquist = 0.5 * rate, top = highestShareOfRate * rate;
    double Q = std::clamp(q, lowestQ, highestQ);
    // Above `top` the frequency itself is clamped, so these shapes lose their resonance instead: Q
    // falls linearly to butterworthQ at Nyquist. Halfway there a Q of 2 becomes 0.707 + 1.293 *
    // 0.5 = 1.354. A Q already at or below butterworthQ stays.
    if (isResonant(shape) && frequency > top && Q > butterworthQ) {
        const double held = std::clamp((nyquist - frequency) / (nyquist - top), 0.0, 1.0);
        Q = butterworthQ + (Q - butterworthQ) * held;
    }
    const double f = std::clamp<double>(frequency, lowestFrequency, top);
    const double w = twoPi * f / rate;
    const double c = std::cos(w);
    const double s = std::sin(w);
    // The square root of the linear gain, hence 40 and not 20: the peak shape reaches A * A at its
    // centre. For 6 dB, A is 1.41 and the gain 2.0.
    const double A = std::pow(10.0, gainDB / 40.0);
    const double alpha = s / (2.0 * Q);
    const double sqA2a = 2.0 * std::sqrt(A) * alpha;

    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (shape) {
        case BiquadShape::peak:
            b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
            a0 = 1 + alpha / A, a1 = -2 * c, a2 = 1 - alpha / A;
            break;
        case BiquadShape::lowShelf:
            b0 = A * ((A + 1) - (A - 1) * c + sqA2a), b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - sqA2a);
            a0 = (A + 1) + (A - 1) * c + sqA2a, a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - sqA2a;
            break;
        case BiquadShape::highShelf:
            b0 = A * ((A + 1) + (A - 1) * c + sqA2a), b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - sqA2a);
            a0 = (A + 1) - (A - 1) * c + sqA2a, a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - sqA2a;
            break;
        case BiquadShape::highPass:
            b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
            a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
            break;
        case BiquadShape::lowPass:
            b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
            a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
            break;
        case BiquadShape::bandPass:  // constant 0 dB peak gain
            b0 = alpha, b1 = 0, b2 = -alpha;
            a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
            break;
        case BiquadShape::notch:
            b0 = 1, b1 = -2 * c, b2 = 1;
            a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
            break;
        case BiquadShape::allPass:
            b0 = 1 - alpha, b1 = -2 * c, b2 = 1 + alpha;
            a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
            break;
    }
    return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0, 0.0, 0.0};
}

void Biquad::process(const float* in, float* out, std::size_t count) noexcept {
    // A local copy keeps the state in registers: written through `out`, it could alias this object.
    Biquad section = *this;
    for (std::size_t i = 0; i < count; ++i) out[i] = section.process(in[i]);
    z1 = section.z1, z2 = section.z2;
    // The state feeds every later sample, so one NaN or infinity would persist through all
    // following blocks. Checking once per block is enough to recover by the next one.
    if (!std::isfinite(z1) || !std::isfinite(z2)) reset();
}

float Biquad::magnitudeDB(float frequency, float sampleRate) const noexcept {
    const double w = twoPi * frequency / sampleRate;
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const double denRe = 1 + a1 * c1 + a2 * c2, denIm = a1 * s1 + a2 * s2;
    const double den = denRe * denRe + denIm * denIm;
    // Written as a negation so that a NaN denominator also yields 0 dB.
    if (!(den > 0.0)) return 0.0f;
    const double numRe = b0 + b1 * c1 + b2 * c2, numIm = b1 * s1 + b2 * s2;
    const double num = numRe * numRe + numIm * numIm;
    // The floor of 1e-12 limits the result to -120 dB where the response is zero, as at a notch's
    // centre.
    return static_cast<float>(10.0 * std::log10(std::max(num / den, 1e-12)));
}

float qForBandwidth(float octaves) noexcept {
    if (!(octaves > 0.0f)) return 0.1f;
    const float p = std::pow(2.0f, octaves);
    // One octave gives sqrt(2) / 1 = 1.414, two give 2 / 3 = 0.667; very wide bands stop at 0.1.
    return std::max(0.1f, std::sqrt(p) / (p - 1.0f));
}

}  // namespace fw
