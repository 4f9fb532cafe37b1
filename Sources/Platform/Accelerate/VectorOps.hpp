// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstddef>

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

/// Whether every value is finite (neither NaN nor infinite).
inline bool allFinite(const float* a, std::size_t count) noexcept {
    // x − x is 0 for a finite x and NaN otherwise; the sum keeps a NaN.
    float probe = 0.0f;
    for (std::size_t i = 0; i < count; ++i) probe += a[i] - a[i];
    return probe == 0.0f;
}

}  // namespace fw::VectorOps
