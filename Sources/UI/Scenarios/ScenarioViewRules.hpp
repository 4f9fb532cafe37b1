// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "App/DeviceStore/Scenario.hpp"

/// What the scenario views show and when their edit sheet may save: the active scenario, the row's
/// texts, the sheet's title, hint and button for recording or renaming. Plain rules.
/// Thread: main queue.
namespace fw::ScenarioViews {

/// A scenario is active while the store's active id is its id.
bool isActive(const Scenario& scenario, const std::optional<UUID>& activeID);

/// "Umschalten auf <name>".
std::string rowTooltip(std::string_view name);

/// What the active row says under its name: "aktiv · speichert automatisch", or while the scenario is
/// not recorded into (the start fell back to the default patch) "aktiv · speichert nicht".
std::string activeCaption(bool recordingHeld);

/// What the edit sheet works on: a scenario to rename, or a new one to record (no id).
struct EditTarget {
    std::optional<UUID> existing;
    friend bool operator==(const EditTarget&, const EditTarget&) = default;
};

struct SheetTexts {
    std::string title;
    /// Only when recording.
    std::optional<std::string> hint;
    std::string confirm;
};
/// "Neue Szene" with its hint and "Aufnehmen" while no scenario of the target exists (also one
/// removed while the sheet was open); "Szene umbenennen" and "Sichern" otherwise.
SheetTexts sheetTexts(bool existingFound);

/// The name without spaces and tabs at its ends; a sheet saves only when that is not empty.
std::string trimmedName(std::string_view text);
bool canSave(std::string_view text);

/// The icon a new scenario starts with.
inline constexpr std::string_view defaultIcon = "desktopcomputer";

}  // namespace fw::ScenarioViews
