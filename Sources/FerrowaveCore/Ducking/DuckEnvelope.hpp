// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// The attack/release smoother of one ducking sidechain: turns the microphone's per-block peak into
/// the gain its rule writes to the duck bus. Starts at 1.0 (no ducking).
struct DuckEnvelope {
    float gain = 1.0f;

    /// Advances one block of `frames` frames and returns the new gain: toward `floorGain` while `peak`
    /// is at or above `thresholdLinear`, toward 1.0 otherwise (also when either is not a number), with
    /// the attack time while the gain falls and the release time otherwise (each at least 0.1 ms).
    /// Thread: the sidechain's I/O thread (real time). Must not: allocate, log, throw, wait.
    float process(float peak, int frames, double sampleRate, float thresholdLinear, float floorGain,
                  float attackMs, float releaseMs) noexcept;
};

}  // namespace fw
