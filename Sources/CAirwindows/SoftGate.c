// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <math.h>
#include <stdatomic.h>
#include <stdlib.h>

#include "CAirwindows/Airwindows.h"
#include "CAirwindows/KernelCommon.h"

// Gates a stereo signal with one gate value shared by both channels. A sample far enough from its
// held value opens the gate at once; otherwise the gate decays while the input level pushes it
// back up, and below 1 the output slides from the input towards the held sample. Gate, held
// samples and dither seeds carry over between process calls.
struct aw_softgate {
    _Atomic float params[3];
    uint32_t seed[2];
    double held[2];  // follows the input while open; a closed gate repeats it
    double gate;     // 1 or more: fully open
};

aw_softgate* aw_softgate_create(void) {
    aw_softgate* kernel = calloc(1, sizeof *kernel);
    if (!kernel) return NULL;
    atomic_init(&kernel->params[AW_SOFTGATE_THRESHOLD], 0.5f);
    atomic_init(&kernel->params[AW_SOFTGATE_RELEASE], 0.5f);
    atomic_init(&kernel->params[AW_SOFTGATE_BASE_SILENCE], 0.0f);
    kernel->seed[0] = aw_draw_seed();
    kernel->seed[1] = aw_draw_seed();
    aw_softgate_reset(kernel);
    return kernel;
}

void aw_softgate_destroy(aw_softgate* kernel) {
    free(kernel);
}

void aw_softgate_reset(aw_softgate* kernel) {
    if (!kernel) return;
    kernel->held[0] = kernel->held[1] = 0.0;
    // Above 1, so sound passes right after a reset instead of fading in from a closed gate.
    kernel->gate = 1.1;
}

void aw_softgate_set_param(aw_softgate* kernel, int32_t index, float value) {
    if (!kernel || index < 0 || index > 2) return;
    atomic_store_explicit(&kernel->params[index], value, memory_order_relaxed);
}

void aw_softgate_process(aw_softgate* kernel, const float* inL, const float* inR, float* outL, float* outR,
                         int32_t frames, double sampleRate) {
    if (!kernel || frames < 1 || !inL || !inR || !outL || !outR) return;
    const double r = sampleRate / 44100.0;
    const double threshold =
        atomic_load_explicit(&kernel->params[AW_SOFTGATE_THRESHOLD], memory_order_relaxed);
    const double release = atomic_load_explicit(&kernel->params[AW_SOFTGATE_RELEASE], memory_order_relaxed);
    const double base = atomic_load_explicit(&kernel->params[AW_SOFTGATE_BASE_SILENCE], memory_order_relaxed);
    const double t = pow(threshold, 6.0);
    // By default t is 0.5^6 = 0.015625 and v at 44.1 kHz is 0.25^6, about 0.000244. Dividing by r
    // keeps the decay time about equal at other rates.
    const double v = pow(release * 0.5, 6.0) / r;
    const double b = pow(base, 6.0);

    double* held = kernel->held;
    for (int32_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, which in-place buffers rely on.
        const double xL = aw_replace_tiny(aw_read_input(inL[i]), kernel->seed[0]);
        const double xR = aw_replace_tiny(aw_read_input(inR[i]), kernel->seed[1]);
        double yL;
        double yR;

        if (fabs(xL - held[0]) > t || fabs(xR - held[1]) > t) {
            // A sharp change on either channel opens the gate at once.
            kernel->gate = 1.1;
            yL = held[0] = xL;
            yR = held[1] = xR;
        } else {
            // The gate decays twice, here towards b and below towards 0, so in silence it settles
            // near b / 2. A gate at 0 skips the pull to b.
            const double g = kernel->gate > 0.0 ? (kernel->gate - b) * (1.0 - v) + b : kernel->gate;
            double gate = (1.0 - v) * g;
            // The test avoids 0 / 0. With b at 0, steady input keeps the gate open once |xL| +
            // |xR| exceeds about 2t, 0.03125 by default.
            if (t > 0.0) gate = gate + v * fabs(xL) / t + v * fabs(xR) / t;
            if (gate >= 1.0) {
                yL = held[0] = xL;
                yR = held[1] = xR;
            } else {
                if (gate < 0.0) gate = 0.0;
                // held moves before the output uses it: with gate 0.5, held 0 and input 0.01, held
                // becomes 0.005 and the output 0.0075.
                held[0] += (xL - held[0]) * gate;
                held[1] += (xR - held[1]) * gate;
                yL = xL * gate + held[0] * (1.0 - gate);
                yR = xR * gate + held[1] * (1.0 - gate);
            }
            // Only parameters far beyond 0...1 (stored unchecked) overflow the gate; it then opens again.
            kernel->gate = isfinite(gate) ? gate : 1.1;
        }

        outL[i] = aw_dither(yL, &kernel->seed[0]);
        outR[i] = aw_dither(yR, &kernel->seed[1]);
    }
}
