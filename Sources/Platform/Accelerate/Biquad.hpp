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
struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;

    /// A section of `shape` with zero state. The frequency is kept within 10 Hz … 0.49 × `sampleRate`
    /// and Q at 0.1 or above, so every design is stable; the pass, notch and all-pass shapes ignore the gain.
    static Biquad design(BiquadShape shape, float frequency, float gainDB, float q, float sampleRate) noexcept;

    /// Filters one sample. Thread: any, real time. Must not: allocate, log, throw, wait.
    float process(float x) noexcept {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }

    /// Filters `count` samples from `in` to `out` (which may be the same buffer), then clears a state that
    /// non-finite input or a runaway made non-finite, so one bad sample never silences the section for good.
    /// Thread: any, real time. Must not: allocate, log, throw, wait.
    void process(const float* in, float* out, std::size_t count) noexcept;

    void reset() noexcept { z1 = z2 = 0.0f; }

    /// Copies the coefficients of `other` and keeps this section's state, so a parameter change does not
    /// click.
    void takeCoefficients(const Biquad& other) noexcept {
        b0 = other.b0, b1 = other.b1, b2 = other.b2, a1 = other.a1, a2 = other.a2;
    }

    /// Coefficients `t` (0…1) of the way from those of `from` to those of `to`, with zero state. Stepping
    /// through them sample by sample moves a filter between two designs without the small steps that a
    /// new design every few samples would leave in the sound.
    static Biquad interpolate(const Biquad& from, const Biquad& to, float t) noexcept {
        const float s = 1.0f - t;  // this form is exact at both ends
        return {s * from.b0 + t * to.b0, s * from.b1 + t * to.b1, s * from.b2 + t * to.b2,
                s * from.a1 + t * to.a1, s * from.a2 + t * to.a2, 0.0f, 0.0f};
    }

    /// The magnitude of the section's response at `frequency`, in dB (floored at −120 dB; 0 when the
    /// denominator vanishes).
    float magnitudeDB(float frequency, float sampleRate) const noexcept;
};

/// Q of a band `octaves` wide (the usual bandwidth-to-Q relation); at least 0.1.
float qForBandwidth(float octaves) noexcept;

}  // namespace fw
