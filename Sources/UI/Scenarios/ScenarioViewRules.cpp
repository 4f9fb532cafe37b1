// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Scenarios/ScenarioViewRules.hpp"

#include "Foundation/Localization.hpp"

namespace fw::ScenarioViews {

// Stateless functions that work out what scenario views show and whether a name can be saved. The
// save check rests on the trimmed name, so both agree on what counts as empty. Without an active
// id no scenario is active, as an empty optional never equals a value.
bool isActive(const Scenario& scenario, const std::optional<UUID>& activeID) { return activeID == scenario.id; }

std::string activeCaption(bool recordingHeld) {
    return localized(recordingHeld ? "aktiv · speichert nicht" : "aktiv · speichert automatisch");
}

std::string rowTooltip(std::string_view name) {
    std::string text = localized("Umschalten auf %@");
    // Only the first placeholder is replaced, so a name containing "%@" stays as typed; a
    // translation without the placeholder is returned unchanged.
    if (const auto at = text.find("%@"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

SheetTexts sheetTexts(bool existingFound) {
    if (existingFound) return {localized("Szene umbenennen"), std::nullopt, localized("Sichern")};
    return {localized("Neue Szene"),
            localized("Übernimmt den kompletten Zustand. Solange die Szene aktiv ist, speichert sie jede Änderung selbst."),
            localized("Aufnehmen")};
}

// For "  Studio A\t" first is 2 and last is 9, so 8 characters remain: "Studio A". Line breaks are
// not trimmed.
std::string trimmedName(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

bool canSave(std::string_view text) { return !trimmedName(text).empty(); }

}  // namespace fw::ScenarioViews
