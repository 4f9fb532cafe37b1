// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <string>
#include <string_view>

#include "AudioUnits/AudioComponent.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"

namespace fw {

/// The maker the platform's own units ('appl') show here, where they are the program's effects.
inline constexpr std::string_view platformMakerName = "Ferrowave";

/// A unit's maker as the user reads it: platformMakerName for the platform's own units, whatever maker
/// name they are registered and stored with; the stored name for every other.
inline std::string makerName(const AudioUnitDescriptor& unit) {
    if (unit.manufacturer == AudioComponentCode::appleManufacturer) return std::string(platformMakerName);
    return unit.manufacturerName;
}

}  // namespace fw
