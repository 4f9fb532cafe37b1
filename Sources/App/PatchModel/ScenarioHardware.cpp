// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/ScenarioHardware.hpp"

#include <cmath>

#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"

namespace fw {
namespace {

std::map<std::string, float> finite(const std::map<std::string, float>& volumes) {
    auto kept = volumes;
    std::erase_if(kept, [](const auto& entry) { return !std::isfinite(entry.second); });
    return kept;
}

}  // namespace

void to_json(Json& json, const ScenarioHardware& hardware) {
    JsonWriter out(json);
    out.put("outputVolumes", finite(hardware.outputVolumes));
    out.put("inputVolumes", finite(hardware.inputVolumes));
    out.put("inputMuted", hardware.inputMuted);
}

void from_json(const Json& json, ScenarioHardware& hardware) {
    const JsonReader in(json);
    // A volume that does not read sets its device to 0, a mute to muted: never louder than recorded.
    hardware = ScenarioHardware{
        .outputVolumes = in.requiredQuietMap("outputVolumes", 0.0f, "Lautstärke 0", "Ausgang"),
        .inputVolumes = in.requiredQuietMap("inputVolumes", 0.0f, "Lautstärke 0", "Eingang"),
        .inputMuted = in.requiredQuietMap("inputMuted", true, "stumm", "Eingang"),
    };
}

}  // namespace fw
