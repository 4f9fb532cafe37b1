// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>

namespace fw {

/// The hardware controls of a device source's input device as the patch store last read or wrote them.
/// A value the store has never learnt is absent.
struct InputControls {
    /// 0…1.
    std::optional<float> volume;
    std::optional<bool> volumeSupported;
    /// A muted input gets gain 0 in the engine.
    std::optional<bool> muted;
    std::optional<bool> muteSupported;
    /// Direct monitoring.
    std::optional<bool> playThru;
    std::optional<bool> playThruSupported;
    /// The device's output-scope (headphone) volume, 0…1.
    std::optional<float> headphoneVolume;
    std::optional<bool> headphoneSupported;

    friend bool operator==(const InputControls&, const InputControls&) = default;
};

}  // namespace fw
