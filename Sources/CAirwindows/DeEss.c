// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <math.h>
#include <stdatomic.h>
#include <stdlib.h>

#include "CAirwindows/Airwindows.h"
#include "CAirwindows/KernelCommon.h"

// The de-esser relies on IEEE division by zero: at Intensity 0 the sense is 0 and 0.01 / 0 is +inf,
// which pins every ratio at 1. Never build this file with -ffast-math.

typedef struct {
    double h1, h2, h3;  // newest input first
    double ratio[2];    // one per alternating set
    double smooth[2];
} aw_deess_channel;

struct aw_deess {
    _Atomic float params[3];
    uint32_t seed[2];
    aw_deess_channel channel[2];
    int phase;  // the set the next frame uses, shared by both channels
};

// The residue counters are shared by every de-esser in the process and may be advanced by several render
// threads at once. Each holds the running count; n = (count mod 1700021) + 1 is the same sequence as
// stepping n itself, and an atomic increment gives every frame its own step without a lock.
static _Atomic uint64_t residueCounter[2] = {0, 850010};

static double nextResidue(int channel) {
    const uint64_t count = atomic_fetch_add_explicit(&residueCounter[channel], 1, memory_order_relaxed);
    const uint32_t n = (uint32_t)(count % 1700021u) + 1u;
    uint32_t q = n * n % 170003u;  // unsigned 32-bit products wrap on purpose
    q = q * q % 17011u;
    q = q * q % 1709u;
    q = q * q % 173u;
    q = q * q % 17u;
    return (double)q * 1e-8 * 1e-8;
}

aw_deess* aw_deess_create(void) {
    aw_deess* kernel = calloc(1, sizeof *kernel);
    if (!kernel) return NULL;
    atomic_init(&kernel->params[AW_DEESS_INTENSITY], 0.0f);
    atomic_init(&kernel->params[AW_DEESS_MAX_DEESS], 0.5f);
    atomic_init(&kernel->params[AW_DEESS_FREQUENCY], 0.5f);
    kernel->seed[0] = aw_draw_seed();
    kernel->seed[1] = aw_draw_seed();
    aw_deess_reset(kernel);
    return kernel;
}

void aw_deess_destroy(aw_deess* kernel) {
    free(kernel);
}

void aw_deess_reset(aw_deess* kernel) {
    if (!kernel) return;
    for (int c = 0; c < 2; ++c) {
        kernel->channel[c] = (aw_deess_channel){.ratio = {1.0, 1.0}};
    }
    kernel->phase = 0;
}

void aw_deess_set_param(aw_deess* kernel, int32_t index, float value) {
    if (!kernel || index < 0 || index > 2) return;
    atomic_store_explicit(&kernel->params[index], value, memory_order_relaxed);
}

static double deessSample(aw_deess_channel* ch, double x, int set, double k, double ceiling, double a) {
    ch->h3 = ch->h2;
    ch->h2 = ch->h1;
    ch->h1 = x;
    const double d = (ch->h1 - ch->h2) / 1.3;
    const double m1 = (ch->h1 - ch->h2) * d;
    const double m2 = (ch->h2 - ch->h3) * d;
    const double c = m1 - m2;
    const double rawSense = fabs(c * (c / 1.3));

    const double recovery = 7.0 + 1024.0 * rawSense;
    const double sense = fmin(1.0 + k * k * rawSense, k);

    // The low-pass weight is clamped to 0...1, so the smoothing stays a blend of its past and the input:
    // a hot sample (|x| > 1) leaves it alone instead of growing it without bound. Ordinary input at
    // 44.1 kHz and above never reaches either clamp.
    const double level = fmax(1.0 - fabs(x), 0.0);
    const double weight = fmin(level * a, 1.0);
    ch->smooth[set] = ch->smooth[set] * (1.0 - weight) + weight * x;
    double ratio = ch->ratio[set];
    if (ratio < sense) {
        ratio = (ratio * recovery + sense) / (recovery + 1.0);
    } else {
        ratio = 1.0 + (ratio - 1.0) / (1.0 + 0.01 / sense);
    }
    ratio = fmin(ratio, ceiling);
    // Parameters beyond 0...1 (stored unchecked) can still push the ratio out of range: start it over.
    if (!(isfinite(ratio) && ratio > 0.0)) ratio = 1.0;
    ch->ratio[set] = ratio;
    return ch->smooth[set] + (x - ch->smooth[set]) / ratio;
}

void aw_deess_process(aw_deess* kernel, const float* inL, const float* inR, float* outL, float* outR,
                      int32_t frames, double sampleRate) {
    if (!kernel || frames < 1 || !inL || !inR || !outL || !outR) return;
    const double r = sampleRate / 44100.0;
    const double intensity = atomic_load_explicit(&kernel->params[AW_DEESS_INTENSITY], memory_order_relaxed);
    const double maxDeEss = atomic_load_explicit(&kernel->params[AW_DEESS_MAX_DEESS], memory_order_relaxed);
    const double frequency = atomic_load_explicit(&kernel->params[AW_DEESS_FREQUENCY], memory_order_relaxed);
    const double k = pow(intensity, 5.0) * 8192.0 / r;
    const double ceiling = 1.0 / pow(10.0, (maxDeEss - 1.0) * 48.0 / 20.0);
    const double a = frequency * frequency / r;

    for (int32_t i = 0; i < frames; ++i) {
        const double residueL = nextResidue(0);
        const double residueR = nextResidue(1);
        double xL = aw_read_input(inL[i]) + residueL;
        if (fabs(xL) < 1.2e-38) xL -= residueL;
        double xR = aw_read_input(inR[i]) + residueR;
        if (fabs(xR) < 1.2e-38) xR -= residueR;

        const int set = kernel->phase;
        const double yL = deessSample(&kernel->channel[0], xL, set, k, ceiling, a);
        const double yR = deessSample(&kernel->channel[1], xR, set, k, ceiling, a);
        kernel->phase = 1 - set;

        outL[i] = aw_dither(yL, &kernel->seed[0]);
        outR[i] = aw_dither(yR, &kernel->seed[1]);
    }
}
