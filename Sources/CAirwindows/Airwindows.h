// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

// Three stereo dynamics kernels behind one plain interface: create, destroy, reset, set a parameter (index
// and value, 0...1, stored unchecked; unknown indices are ignored) and process a block.
//
// process reads frames samples of each input and writes each output; a count below 1 does nothing.
// Inputs and outputs may be the same buffers, and left and right may share one buffer (the right result
// remains). Every kernel keeps its state between calls and works in double precision, ending each sample
// with a dither to float resolution. Reset returns the state to where creation left it, keeping the
// parameters: hosts call it when hot or non-finite input has run the state away.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct aw_deess aw_deess;
typedef struct aw_softgate aw_softgate;
typedef struct aw_podcast aw_podcast;

enum { AW_DEESS_INTENSITY = 0, AW_DEESS_MAX_DEESS = 1, AW_DEESS_FREQUENCY = 2 };
enum { AW_SOFTGATE_THRESHOLD = 0, AW_SOFTGATE_RELEASE = 1, AW_SOFTGATE_BASE_SILENCE = 2 };
enum { AW_PODCAST_BOOST = 0, AW_PODCAST_DRY_WET = 1 };

// De-esser: tames sharp sibilants. Its residue generator is shared by every de-esser in the process.
/// Thread: any but a real-time one (allocates). Null when out of memory.
aw_deess* aw_deess_create(void);
/// Thread: any but a real-time one, while no process call of it runs. A null instance is ignored.
void aw_deess_destroy(aw_deess* kernel);
/// Thread: the instance's render thread, between process calls. Must not: allocate, log, throw, wait.
void aw_deess_reset(aw_deess* kernel);
/// Thread: any (the value is read once per process call). Must not: allocate, log, throw, wait.
void aw_deess_set_param(aw_deess* kernel, int32_t index, float value);
/// Thread: render thread (real time), one at a time per instance. Must not: allocate, log, throw, wait.
void aw_deess_process(aw_deess* kernel, const float* inL, const float* inR, float* outL, float* outR,
                      int32_t frames, double sampleRate);

// Soft gate: quietens the pauses between phrases, holding the last sample when closed.
/// Thread: any but a real-time one (allocates). Null when out of memory.
aw_softgate* aw_softgate_create(void);
/// Thread: any but a real-time one, while no process call of it runs. A null instance is ignored.
void aw_softgate_destroy(aw_softgate* kernel);
/// Thread: the instance's render thread, between process calls. Must not: allocate, log, throw, wait.
void aw_softgate_reset(aw_softgate* kernel);
/// Thread: any (the value is read once per process call). Must not: allocate, log, throw, wait.
void aw_softgate_set_param(aw_softgate* kernel, int32_t index, float value);
/// Thread: render thread (real time), one at a time per instance. Must not: allocate, log, throw, wait.
void aw_softgate_process(aw_softgate* kernel, const float* inL, const float* inR, float* outL, float* outR,
                         int32_t frames, double sampleRate);

// Loudness: five cascaded gain stages that even out and raise speech, limited to +-0.999.
/// Thread: any but a real-time one (allocates). Null when out of memory.
aw_podcast* aw_podcast_create(void);
/// Thread: any but a real-time one, while no process call of it runs. A null instance is ignored.
void aw_podcast_destroy(aw_podcast* kernel);
/// Thread: the instance's render thread, between process calls. Must not: allocate, log, throw, wait.
void aw_podcast_reset(aw_podcast* kernel);
/// Thread: any (the value is read once per process call). Must not: allocate, log, throw, wait.
void aw_podcast_set_param(aw_podcast* kernel, int32_t index, float value);
/// Thread: render thread (real time), one at a time per instance. Must not: allocate, log, throw, wait.
void aw_podcast_process(aw_podcast* kernel, const float* inL, const float* inR, float* outL, float* outR,
                        int32_t frames, double sampleRate);

#ifdef __cplusplus
}
#endif
