// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

namespace fw {

/// The mirrored DSP state of one MV7 microphone, with the values of a controller that has not heard
/// from its device yet.
struct MV7State {
    /// The initial synchronisation has finished.
    bool ready = false;
    double inputGainDB = 0;
    bool inputMuted = false;
    double monitorVolumeDB = 0;
    bool monitorMuted = false;
    /// Raw shares of the monitor mix; 8389 is the protocol's lowest value.
    int monitorMixPC = 8389;
    int monitorMixMic = 8389;
    /// 0 (off) … 3 (heavy).
    int compressor = 0;
    bool limiter = false;
    bool highPass = false;
    bool presence = false;
    /// Automatic levelling off.
    bool manualMode = true;

    friend bool operator==(const MV7State&, const MV7State&) = default;
};

}  // namespace fw
