// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

// Pieces shared by the kernels: dither seeds, the reading of input samples, the dither to float resolution
// and the replacement of tiny inputs. Internal to this library.

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>

// rand() runs only here, at creation, never while processing.
static inline uint32_t aw_draw_seed(void) {
    uint32_t seed;
    do {
        seed = (uint32_t)0 - (uint32_t)rand();
    } while (seed < 16386u);
    return seed;
}

// Infinities and NaN carry no signal; they enter every recursion as silence, so one bad sample cannot
// poison a kernel's state.
static inline double aw_read_input(float x) {
    return isfinite(x) ? (double)x : 0.0;
}

// Noise of about one float step scaled to the sample's own exponent, so the narrowing to float does not
// leave correlated truncation error behind. A result beyond the float range is written as its largest
// finite value, and NaN as silence: the output of a kernel is always finite.
static inline float aw_dither(double y, uint32_t* seed) {
    if (!(fabs(y) <= FLT_MAX)) y = isnan(y) ? 0.0 : copysign(FLT_MAX, y);
    int exponent = 0;
    frexpf((float)y, &exponent);
    uint32_t s = *seed;
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    *seed = s;
    y += ((double)s - 2147483647.0) * 5.5e-36 * ldexp(1.0, exponent + 62);
    if (fabs(y) > FLT_MAX) y = copysign(FLT_MAX, y);
    return (float)y;
}

// Keeps near-denormal inputs out of the recursions; uses the seed before this sample's dither step.
static inline double aw_replace_tiny(double x, uint32_t seed) {
    return fabs(x) < 1.18e-23 ? (double)seed * 1.18e-17 : x;
}
