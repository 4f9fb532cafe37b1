// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <vector>

namespace fw {

/// The hardware controls of a sink's device as the patch store last read or wrote them: the device's
/// own, its monitor's over the display cable, or (for AirPlay) the speaker's. A value the store has
/// never learnt is absent.
struct OutputControls {
    /// 0…1.
    std::optional<float> volume;
    /// Per channel, for a device with channel volumes.
    std::optional<std::vector<float>> channelVolumes;
    std::optional<bool> channelSplitSupported;
    std::optional<bool> volumeSupported;
    /// Hardware (or monitor) mute; a muted sink's routes carry nothing.
    std::optional<bool> muted;
    /// The monitor stopped answering.
    bool monitorUnreachable = false;

    friend bool operator==(const OutputControls&, const OutputControls&) = default;
};

}  // namespace fw
