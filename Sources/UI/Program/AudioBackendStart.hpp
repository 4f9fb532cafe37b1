// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// Chooses who serves the hardware layer (chooseAudioBackend: the session's PipeWire daemon, else the
/// simulated hardware) and logs the choice. On the simulated hardware the demonstration devices come
/// to life: the microphones speak a test voice (one of them an MV7 with its own DSP, whose cable the
/// signal SIGRTMIN+1 pulls and plugs in again), a music program plays, and a companion driver installed
/// in an earlier run is loaded. Thread: main, before the application object makes the device store.
void startAudioBackend();

}  // namespace fw
