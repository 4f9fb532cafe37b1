// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/DeviceStore/Scenario.hpp"

#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/LenientDecoding.hpp"
#include "Foundation/Localization.hpp"

namespace fw {

// Translates a scenario to and from its JSON object, one key per field. Writing leaves out
// configurations and hardware that are not set, and reading takes them as none, which is how an
// older scenario waiting for conversion is told apart.
void to_json(Json& json, const Scenario& scenario) {
    JsonWriter out(json);
    out.put("id", scenario.id);
    out.put("name", scenario.name);
    out.put("icon", scenario.icon);
    out.putIfPresent("configs", scenario.configs);
    out.putIfPresent("hardware", scenario.hardware);
    out.put("devices", scenario.devices);
}

void from_json(const Json& json, Scenario& scenario) {
    const JsonReader in(json);
    // Resets the fields not named here to their defaults. The name has to be read before the label
    // below, which quotes it.
    scenario = Scenario{
        .id = in.required<UUID>("id"),
        .name = in.required<std::string>("name"),
        .icon = in.required<std::string>("icon"),
    };
    // What is read on its quiet side is named after the scenario it is in.
    const LenientDecoding::Label label(localizedFormat("Szenario „%s“", scenario.name));
    // Read while the label is in scope, so nested values are reported under this scenario.
    scenario.configs = in.optional<std::vector<PatchConfig>>("configs");
    scenario.hardware = in.optional<ScenarioHardware>("hardware");
    scenario.devices = in.required<std::vector<ScenarioDeviceState>>("devices");
}

}  // namespace fw
