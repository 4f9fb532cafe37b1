// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Hotkeys/HotkeyAction.hpp"

#include "Foundation/Localization.hpp"

namespace fw {
namespace {

// Keeps the fixed properties of the hotkey actions in one table and answers every question about
// an action from its row. The enum value is the row index, so a new or moved case needs the same
// change in the table and in `allHotkeyActions`. Titles and summaries are stored as German source
// texts and translated at each call, so they follow the current language.
struct ActionInfo {
    std::string_view raw;
    std::string_view title;
    std::string_view summary;
    bool isHold;
    bool hasStep;
    std::uint32_t keyCode;
    bool onMicrophones;
};

// In case order.
constexpr std::array<ActionInfo, 7> kActions{{
    {"micMute", "Mikrofone stumm", "Schaltet um: stumm ↔ offen.", false, false, 46, true},
    {"pushToTalk", "Push-to-Talk (halten)", "Mikrofon nur offen, solange die Taste gehalten wird.", true,
     false, 49, true},
    {"pushToMute", "Push-to-Mute (halten)", "Mikrofon nur stumm, solange die Taste gehalten wird.", true,
     false, 47, true},
    {"masterMute", "Master stumm", "Schaltet die Ausgabe des Geräts stumm.", false, false, 29, false},
    {"masterUp", "Master lauter", "Hebt die Ausgabe um die eingestellte Schrittweite an.", false, true, 126,
     false},
    {"masterDown", "Master leiser", "Senkt die Ausgabe um die eingestellte Schrittweite.", false, true, 125,
     false},
    {"patchToggle", "Gerät starten/stoppen", "Startet das Gerät oder hält es an.", false, false, 36, false},
}};

// The index is not checked, so a value outside the enum would read past the table.
const ActionInfo& info(HotkeyAction action) {
    return kActions[static_cast<std::size_t>(action)];
}

}  // namespace

std::string_view toRaw(HotkeyAction action) {
    return info(action).raw;
}

// Compares against each action's raw value exactly; unknown or empty text gives nothing.
std::optional<HotkeyAction> hotkeyActionFromRaw(std::string_view raw) {
    for (HotkeyAction action : allHotkeyActions)
        if (toRaw(action) == raw) return action;
    return std::nullopt;
}

std::string title(HotkeyAction action) {
    return localized(info(action).title);
}

std::string summary(HotkeyAction action) {
    return localized(info(action).summary);
}

bool isHold(HotkeyAction action) {
    return info(action).isHold;
}

bool hasStep(HotkeyAction action) {
    return info(action).hasStep;
}

// Only key and target vary by action. For masterUp the result is key code 126, modifiers 0x0900
// (Option 0x0800 and Command 0x0100), the active device and step 5; micMute gets 46 and all
// microphones. The step is filled in even where the action ignores it.
HotkeyBinding defaultBinding(HotkeyAction action) {
    return HotkeyBinding{
        .keyCode = info(action).keyCode,
        .modifiers = HotkeyBinding::optionKey | HotkeyBinding::cmdKey,
        .target = info(action).onMicrophones ? HotkeyTarget::allMicrophones() : HotkeyTarget::activeDevice(),
        .stepPercent = 5,
    };
}

}  // namespace fw
