// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>

namespace fw {

/// The response shapes of the second-order sections every filter and equaliser of the program uses
/// (the Audio EQ Cookbook designs; the shelves are parameterised by Q as well).
enum class BiquadShape { peak, lowShelf, highShelf, highPass, lowPass, bandPass, notch, allPass };

/// One second-order section in transposed direct form II: coefficients normalised so that a0 = 1, and
/// the two state words. A default section is the identity.
///
/// Coefficients and state are doubles: a low cut-off at a high rate (10 Hz at 192 kHz) puts the poles
/// within a few float steps of z = 1, where float coefficients land on or outside the unit circle.
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;

    /// Lowest design frequency, and the highest as a share of the rate.
    static constexpr double lowestFrequency = 10.0;
    static constexpr double highestShareOfRate = 0.49;
    /// Q is held within these: no control asks for more than 71, and poles stay clear of the unit circle.
    static constexpr float lowestQ = 0.1f;
    static constexpr float highestQ = 100.0f;
    /// Gains beyond ±120 dB would overflow the shelves' coefficients; no control reaches past ±96 dB.
    static constexpr float highestGainDB = 120.0f;

    /// A section of `shape` with zero state, stable and finite for every value of its arguments. The
    /// frequency is held within 10 Hz … 0.49 × `sampleRate`, Q within 0.1 … 100 and the gain within ±120 dB.
    /// A resonance asked for above that top (a pass or shelf of Q above 1/√2) is not moved down with the
    /// frequency: it fades out towards half the rate, where the rate holds none of it. The pass, notch and
    /// all-pass shapes ignore the gain.
    static Biquad design(BiquadShape shape, float frequency, float gainDB, float q, float sampleRate) noexcept;

    /// Filters one sample. Thread: any, real time. Must not: allocate, log, throw, wait.
    float process(float x) noexcept {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return static_cast<float>(y);
    }

    /// Filters `count` samples from `in` to `out` (which may be the same buffer), then clears a state that
    /// non-finite input or a runaway made non-finite, so one bad sample never silences the section for good.
    /// Thread: any, real time. Must not: allocate, log, throw, wait.
    void process(const float* in, float* out, std::size_t count) noexcept;

    void reset() noexcept { z1 = z2 = 0.0; }

    /// Copies the coefficients of `other` and keeps this section's state, so a parameter change does not
    /// click.
    void takeCoefficients(const Biquad& other) noexcept {
        b0 = other.b0, b1 = other.b1, b2 = other.b2, a1 = other.a1, a2 = other.a2;
    }

    /// Coefficients `t` (0…1) of the way from those of `from` to those of `to`, with zero state. Stepping
    /// through them sample by sample moves a filter between two designs without the small steps that a
    /// new design every few samples would leave in the sound.
    static Biquad interpolate(const Biquad& from, const Biquad& to, float t) noexcept {
        const double u = t, s = 1.0 - u;  // this form is exact at both ends
        return {s * from.b0 + u * to.b0,
                s * from.b1 + u * to.b1,
                s * from.b2 + u * to.b2,
                s * from.a1 + u * to.a1,
                s * from.a2 + u * to.a2,
                0.0,
                0.0};
    }

    /// The magnitude of the section's response at `frequency`, in dB (floored at −120 dB; 0 when the
    /// denominator vanishes).
    float magnitudeDB(float frequency, float sampleRate) const noexcept;
};

/// Q of a band `octaves` wide (the usual bandwidth-to-Q relation); at least 0.1.
float qForBandwidth(float octaves) noexcept;

}  // namespace fw
