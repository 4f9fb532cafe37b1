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

}  // namespace fw::VectorOps
