// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string>

#include "Foundation/Json.hpp"

namespace fw {

/// The hardware values recorded with a scenario, keyed by the devices' uids.
struct ScenarioHardware {
    /// Output volume 0…1 of a sink device.
    std::map<std::string, float> outputVolumes;
    /// Input volume 0…1 of a source device.
    std::map<std::string, float> inputVolumes;
    /// Hardware input mute of a source device.
    std::map<std::string, bool> inputMuted;

    friend bool operator==(const ScenarioHardware&, const ScenarioHardware&) = default;
};

/// JSON: "outputVolumes", "inputVolumes" (objects of numbers) and "inputMuted" (object of Booleans),
/// all three required and always written. A volume that is not finite has no JSON number and would make
/// the whole file unreadable; it is left out, so the device keeps no recorded volume. Under
/// LenientDecoding an entry that does not read is read on its quiet side: a volume 0, a mute true.
void to_json(Json& json, const ScenarioHardware& hardware);
void from_json(const Json& json, ScenarioHardware& hardware);

}  // namespace fw
