// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/DeviceStore/ScenarioDeviceState.hpp"
#include "App/PatchModel/ScenarioHardware.hpp"
#include "App/PatchModel/PatchConfig.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// A named snapshot of the whole routing setup: every patch's configuration and the hardware volumes
/// and input mutes of the devices the patches use. Identified by its id.
struct Scenario {
    /// The symbol names the edit sheet offers, in its order.
    static constexpr std::array<std::string_view, 8> iconChoices{
        "desktopcomputer", "laptopcomputer", "gamecontroller.fill", "headphones",
        "mic.fill",        "video.fill",     "airplane",            "house.fill",
    };

    UUID id = UUID::random();
    /// As entered.
    std::string name;
    /// Symbol name shown in the scenario's row and tile.
    std::string icon;
    /// One configuration per patch known at the last recording, in the patch list's order. None only
    /// for an older scenario not converted yet.
    std::optional<std::vector<PatchConfig>> configs;
    /// None for a converted older scenario until its first recording.
    std::optional<ScenarioHardware> hardware;
    /// The older form, one entry per patch; empty for every scenario made or converted now.
    std::vector<ScenarioDeviceState> devices;
};

/// JSON: "id", "name", "icon" and "devices" required and always written; "configs" (patch file
/// entries) and "hardware" read as none when absent or null and written only when set. Unknown keys are
/// ignored; anything missing or mistyped throws DecodingError (under LenientDecoding only a required key
/// missing or unreadable; anything else costs only itself or the record it belongs to).
void to_json(Json& json, const Scenario& scenario);
void from_json(const Json& json, Scenario& scenario);

}  // namespace fw
