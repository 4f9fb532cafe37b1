// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace fw {

/// Flushes subnormal numbers to zero on the calling thread for as long as it lives. Decaying state
/// (filters, envelopes, reverbs) reaches them after a sound ends and then costs the processor many
/// times a normal number on every sample of the silence that follows. Infinities are left as they are.
/// Thread: any (real time).
class FlushDenormals {
public:
#if defined(__SSE__)
    FlushDenormals() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr(saved_); }
#endif
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

#if defined(__SSE__)
private:
    unsigned int saved_;
#endif
};

}  // namespace fw
