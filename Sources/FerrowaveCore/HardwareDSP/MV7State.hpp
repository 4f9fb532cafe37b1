// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <algorithm>

namespace fw {

/// The mirrored DSP state of one MV7 microphone, with the values of a controller that has not heard
/// from its device yet.
struct MV7State {
    /// The initial synchronisation has finished.
    bool ready = false;
    /// 0 … 36 dB.
    double inputGainDB = 0;
    bool inputMuted = false;
    /// −24 … 0 dB.
    double monitorVolumeDB = 0;
    bool monitorMuted = false;
    /// Raw shares of the monitor mix: the playback word (8389 … 2107123) and the microphone word
    /// (8389 … 4204263) of the device's mix block; 8389 is the protocol's lowest value.
    int monitorMixPC = 8389;
    int monitorMixMic = 8389;
    /// 0 (off) … 3 (heavy).
    int compressor = 0;
    bool limiter = false;
    bool highPass = false;
    bool presence = false;
    /// Manual gain; false while the device levels automatically.
    bool manualMode = true;

    /// The monitor mix as a share of playback, 0 (only the microphone) … 1 (only playback): the mean of
    /// what the two words say, held to 0 … 1.
    double monitorMixFraction() const {
        const double fromMic = (monitorMixMic - 8389) / -4195874.0 + 1;
        const double fromPlayback = (monitorMixPC - 8389) / 2098734.0;
        return std::clamp((fromMic + fromPlayback) * 0.5, 0.0, 1.0);
    }

    friend bool operator==(const MV7State&, const MV7State&) = default;
};

}  // namespace fw
