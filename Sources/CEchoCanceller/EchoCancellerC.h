// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

// Echo cancellation of one mono microphone against a mono or stereo loudspeaker reference, one 10 ms
// frame per call at 16, 32 or 48 kHz, behind an opaque handle. The canceller finds the echo path's delay
// (up to half a second) from the signals itself.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct fw_aec3 fw_aec3;

// Results of fw_aec3_process besides the library's own negative error codes.
enum {
    FW_AEC3_OK = 0,
    FW_AEC3_NULL_ARGUMENT = -1,
    // The module produced an infinity or NaN: the microphone frame was restored and the canceller reset.
    FW_AEC3_NOT_FINITE = -100
};

/// Thread: main queue, while no capture callback runs.
// Null for a rate other than 16000, 32000 or 48000, a channel count other than 1 or 2, when memory runs
// out or when the library yields no processing module.
fw_aec3* fw_aec3_create(int32_t sample_rate, int32_t reference_channels);

/// Thread: capture I/O thread (real time). Must not: allocate, log, throw, wait.
// reference: one pointer per reference channel, each to one frame (read only); mic: one frame, cleaned
// in place. Returns FW_AEC3_OK, FW_AEC3_NULL_ARGUMENT, FW_AEC3_NOT_FINITE or the library's error code.
int32_t fw_aec3_process(fw_aec3* handle, const float* const* reference, float* mic);

/// Thread: any. Samples per channel in one frame (sample rate / 100); 0 for a null handle.
int32_t fw_aec3_frame_size(const fw_aec3* handle);

/// Thread: any. Frames fw_aec3_process did not clean (every result but FW_AEC3_OK after the argument
/// checks); 0 for a null handle.
uint64_t fw_aec3_rejected_frames(const fw_aec3* handle);

/// Thread: any. The delay of the echo path the canceller found by comparing microphone and reference, in
/// milliseconds; -1 while none was found and for a null handle. For a path too long for the library's
/// filter the canceller holds the reference back by nearly as much before cleaning.
int32_t fw_aec3_echo_path_delay_ms(const fw_aec3* handle);

/// Thread: main queue, while no capture callback runs. A null handle is ignored.
void fw_aec3_destroy(fw_aec3* handle);

#ifdef __cplusplus
}
#endif
