// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

/// Element-wise operations on float vectors of `count` values. The output may be one of the inputs.
/// Thread: any (real time). Must not: allocate, log, throw, wait.
namespace fw::VectorOps {

/// out[i] = a[i] × b[i]
inline void multiply(const float* a, const float* b, float* out, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = a[i] * b[i];
}

/// out[i] = a[i] + b[i]
inline void add(const float* a, const float* b, float* out, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = a[i] + b[i];
}

/// out[i] = a[i] × scale
inline void scale(const float* a, float scale, float* out, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = a[i] * scale;
}

/// Infinities and NaN are the floats whose exponent bits are all set; testing the bits without branches
/// lets the compiler check and clean a buffer in vector registers.
inline constexpr std::uint32_t exponentBits = 0x7f800000u;

/// Whether every value is finite (neither NaN nor infinite).
inline bool allFinite(const float* a, std::size_t count) noexcept {
    std::uint32_t bad = 0;
    for (std::size_t i = 0; i < count; ++i) bad |= (std::bit_cast<std::uint32_t>(a[i]) & exponentBits) == exponentBits;
    return bad == 0;
}

/// `x`, or 0 where it is not finite: one sample of input that is no sound, heard as silence.
inline float finiteOrZero(float x) noexcept {
    return (std::bit_cast<std::uint32_t>(x) & exponentBits) != exponentBits ? x : 0.0f;
}

/// out[i] = a[i] limited to ±limit, and 0 where a[i] is not finite: input that is no sound is kept out of
/// an effect's state.
inline void clean(const float* a, float limit, float* out, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) out[i] = std::clamp(finiteOrZero(a[i]), -limit, limit);
}

/// The largest magnitude among the finite values; 0 when there is none. Infinities and NaN are no sound,
/// so they never count as loud.
inline float peakMagnitude(const float* a, std::size_t count) noexcept {
    float peak = 0;
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(finiteOrZero(a[i])));
    return peak;
}

}  // namespace fw::VectorOps
