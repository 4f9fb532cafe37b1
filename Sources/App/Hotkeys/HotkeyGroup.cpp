// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Hotkeys/HotkeyGroup.hpp"

#include "Foundation/Localization.hpp"

namespace fw {

// Gives each group its raw value, its localized title and its slice of the actions. Reading a raw
// value back compares it with toRaw for each entry of allHotkeyGroups, so a new group needs its
// place in that array as well as a case in each switch.
std::string_view toRaw(HotkeyGroup group) {
    switch (group) {
        case HotkeyGroup::microphone: return "microphone";
        case HotkeyGroup::output: return "output";
        case HotkeyGroup::device: return "device";
    }
    return {};
}

std::optional<HotkeyGroup> hotkeyGroupFromRaw(std::string_view raw) {
    for (HotkeyGroup group : allHotkeyGroups)
        if (toRaw(group) == raw) return group;
    return std::nullopt;
}

std::string title(HotkeyGroup group) {
    switch (group) {
        case HotkeyGroup::microphone: return localized("Mikrofon");
        case HotkeyGroup::output: return localized("Ausgabe");
        case HotkeyGroup::device: return localized("Gerät");
    }
    return {};
}

std::span<const HotkeyAction> actions(HotkeyGroup group) {
    // allHotkeyActions holds the groups one after the other.
    const std::span<const HotkeyAction> all(allHotkeyActions);
    // The slices cover indexes 0 to 2, 3 to 5 and 6. Adding or moving an action shifts them, and
    // subspan does not check that a slice lies within the array.
    switch (group) {
        case HotkeyGroup::microphone: return all.subspan(0, 3);
        case HotkeyGroup::output: return all.subspan(3, 3);
        case HotkeyGroup::device: return all.subspan(6, 1);
    }
    return {};
}

}  // namespace fw
