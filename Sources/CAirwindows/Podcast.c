// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <math.h>
#include <stdatomic.h>
#include <stdlib.h>

#include "CAirwindows/Airwindows.h"
#include "CAirwindows/KernelCommon.h"

enum { kStages = 5 };

struct aw_podcast {
    _Atomic float params[2];
    uint32_t seed[2];
    double gain[2][kStages];  // per channel, stage 1 first
};

aw_podcast* aw_podcast_create(void) {
    aw_podcast* kernel = calloc(1, sizeof *kernel);
    if (!kernel) return NULL;
    atomic_init(&kernel->params[AW_PODCAST_BOOST], 0.5f);
    atomic_init(&kernel->params[AW_PODCAST_DRY_WET], 1.0f);
    kernel->seed[0] = aw_draw_seed();
    kernel->seed[1] = aw_draw_seed();
    aw_podcast_reset(kernel);
    return kernel;
}

void aw_podcast_destroy(aw_podcast* kernel) {
    free(kernel);
}

void aw_podcast_reset(aw_podcast* kernel) {
    if (!kernel) return;
    for (int c = 0; c < 2; ++c) {
        for (int s = 0; s < kStages; ++s) kernel->gain[c][s] = 2.0;
    }
}

void aw_podcast_set_param(aw_podcast* kernel, int32_t index, float value) {
    if (!kernel || index < 0 || index > 1) return;
    atomic_store_explicit(&kernel->params[index], value, memory_order_relaxed);
}

// The smallest stage gain (-30 dB). A gain that reaches zero never comes back, since quiet output raises it
// in proportion to |y|, and a negative one facing loud output only falls further: input far above full
// scale, or a step from quiet speech to a +18 dBFS square, would leave a stage stuck. Input up to +12 dBFS
// keeps every stage above the floor, and from the floor the gains recover within some 40 ms.
static const double kGainFloor = 0.03;

// Each stage uses its gain once per sample, so updating it right away equals updating it for the next
// frame. Quiet output raises the gain towards the ceiling p; loud output lowers it eight times faster.
static double podcastSample(double* gain, double x, const double* speed, double p, float dryWet) {
    double y = x;
    for (int s = 0; s < kStages; ++s) {
        y *= gain[s];
        const double sine = sin(fmin(fabs(y) * 4.7, 4.7));
        double u = sine < 0.0 ? 8.0 * sine : sine;
        u = fmax(u, -4.2);
        // fmax also turns a NaN (from a zero speed at a sample rate of 0) into the floor.
        gain[s] = fmax(fmin(gain[s] + u / speed[s], p), kGainFloor);
    }
    if (p > 1.0) y /= p;
    if (dryWet != 1.0f) y = (1.0 - dryWet) * x + dryWet * y;
    if (y > 0.999) y = 0.999;
    if (y < -0.999) y = -0.999;
    return y;
}

void aw_podcast_process(aw_podcast* kernel, const float* inL, const float* inR, float* outL, float* outR,
                        int32_t frames, double sampleRate) {
    if (!kernel || frames < 1 || !inL || !inR || !outL || !outR) return;
    const double r = sampleRate / 44100.0;
    const double boost = atomic_load_explicit(&kernel->params[AW_PODCAST_BOOST], memory_order_relaxed);
    const float dryWet = atomic_load_explicit(&kernel->params[AW_PODCAST_DRY_WET], memory_order_relaxed);
    const double p = 1.0 + boost * boost;
    // The first stage moves slowest.
    const double k1 = r * 64.0 / (p * p);
    const double k2 = 1.4 * k1;
    const double k3 = 1.5 * k2;
    const double k4 = 1.6 * k3;
    const double k5 = 1.7 * k4;
    const double speed[kStages] = {k5, k4, k3, k2, k1};

    for (int32_t i = 0; i < frames; ++i) {
        const double xL = aw_replace_tiny(aw_read_input(inL[i]), kernel->seed[0]);
        const double xR = aw_replace_tiny(aw_read_input(inR[i]), kernel->seed[1]);
        const double yL = podcastSample(kernel->gain[0], xL, speed, p, dryWet);
        const double yR = podcastSample(kernel->gain[1], xR, speed, p, dryWet);
        outL[i] = aw_dither(yL, &kernel->seed[0]);
        outR[i] = aw_dither(yR, &kernel->seed[1]);
    }
}
