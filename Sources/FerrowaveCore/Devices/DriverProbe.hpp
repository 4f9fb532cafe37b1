// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "CoreAudio/CoreAudioTypes.hpp"
#include "Foundation/PlistValue.hpp"

/// The program's link to the companion driver: finds its plug-in object, reads its version and reads
/// and writes the device configuration ({"devices": [{"uid", "name"}]}) from which it publishes one
/// virtual device per patch. Nothing is cached; failures give 0, nothing or false and are not logged.
/// Thread: any (the device store calls it on the main queue).
namespace fw::DriverProbe {

inline constexpr std::string_view bundleID = "design.kelvane.ferrowave.driver";
inline constexpr std::uint32_t versionSelector = fourCC("nver");
inline constexpr std::uint32_t configSelector = fourCC("ncfg");

/// The driver's plug-in object, 0 when the driver is not loaded.
AudioObjectID plugInObjectID();
bool isDriverLoaded();
std::optional<std::string> driverVersion();
/// The configuration as the driver holds it, unchecked.
std::optional<PlistDictionary> config();
/// True when the driver accepted the configuration.
bool setConfig(const PlistDictionary& configuration);

}  // namespace fw::DriverProbe
