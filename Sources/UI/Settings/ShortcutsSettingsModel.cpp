// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Settings/ShortcutsSettingsModel.hpp"

#include <algorithm>

#include "App/DeviceStore/DevicesStore.hpp"
#include "App/Hotkeys/GlobalHotkeys.hpp"
#include "App/PatchRuntime/GraphStore.hpp"
#include "Foundation/Localization.hpp"

namespace fw::ShortcutsSettings {
namespace {

// Turns the hotkey registry and the device store into plain row values that the tab can compare
// and draw. actionRow reads the action's binding, lists its possible targets, and uses indexOf to
// find which picker entries show the bound target and step; no match gives an empty index. cardRow
// does the same for a card's hotkey, which has no pickers. Both end with the conflict check, whose
// result becomes the row's callout.
template <typename T>
std::optional<std::size_t> indexOf(const auto& list, const T& value, auto projection) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (projection(list[i]) == value) return i;
    return std::nullopt;
}

Callout conflict(const std::string& label) {
    return {Callout::Kind::conflict, "exclamationmark.triangle.fill", localizedFormat("Auch belegt mit: %s", label)};
}

}  // namespace

std::vector<TargetChoice> targets(HotkeyAction action, const DevicesStore& devices) {
    std::vector<TargetChoice> choices;
    // Hold actions share the microphone list with the mute action, so both kinds store the same
    // sort of target.
    if (action == HotkeyAction::micMute || isHold(action)) {
        choices.push_back({HotkeyTarget::allMicrophones(), localized("Alle Mikrofone")});
        for (const auto& patch : devices.devices())
            for (const PatchEndpoint& source : patch->sources()) {
                if (source.kind != PatchEndpoint::Kind::device) continue;
                // An empty display name counts as none. A source without one, whose device is
                // called "USB Mic", in the patch "Studio" reads "USB Mic · Studio"; if the patch
                // finds no such device, the uid stands in its place.
                std::string name = source.displayName.value_or("");
                if (name.empty()) {
                    const auto device = patch->inputDevice(source.uid);
                    name = device ? device->name : source.uid;
                }
                // The target is built from the patch id and the source uid; names go only into the
                // label, so equal labels still lead to different targets.
                choices.push_back({HotkeyTarget::source(patch->id(), source.uid), name + " · " + patch->name()});
            }
        return choices;
    }
    choices.push_back({HotkeyTarget::activeDevice(), localized("Aktives Gerät")});
    for (const auto& patch : devices.devices()) choices.push_back({HotkeyTarget::device(patch->id()), patch->name()});
    return choices;
}

// Without a default case, compilers that warn about switches can point out an enumerator left
// unhandled. The last return serves values outside the enumeration.
std::string_view symbol(HotkeyAction action) {
    switch (action) {
        case HotkeyAction::micMute: return "mic.slash";
        case HotkeyAction::pushToTalk: return "mic.badge.plus";
        case HotkeyAction::pushToMute: return "hand.raised";
        case HotkeyAction::masterMute: return "speaker.slash";
        case HotkeyAction::masterUp: return "speaker.wave.3";
        case HotkeyAction::masterDown: return "speaker.wave.1";
        case HotkeyAction::patchToggle: return "power";
    }
    return "power";
}

ActionRow actionRow(HotkeyAction action, GlobalHotkeys& hotkeys, const DevicesStore& devices, bool enabled) {
    ActionRow row{action, hotkeys.binding(action), targets(action, devices)};
    row.targetIndex = indexOf(row.targets, row.binding.target, [](const TargetChoice& c) { return c.target; });
    // A step of 5 % gives index 2; a step of 3 % is not in the list and gives no index.
    row.stepIndex = indexOf(steps, row.binding.stepPercent, [](int step) { return step; });
    row.resetEnabled = row.binding != defaultBinding(action);
    // At most one callout is set: keys that are both used twice and refused show the conflict.
    if (const auto label = hotkeys.conflictLabel(row.binding, action, std::nullopt))
        row.callout = conflict(*label);
    else if (enabled && hotkeys.failed().contains(action))
        row.callout = Callout{Callout::Kind::failed, "xmark.octagon.fill",
                              localized("Konnte nicht registriert werden — vermutlich von einer anderen App oder vom "
                                        "System belegt.")};
    return row;
}

CardRow cardRow(const CardHotkey& hotkey, GlobalHotkeys& hotkeys, const DevicesStore& devices) {
    CardRow row{hotkey, !devices.cardExists(hotkey.card)};
    // Wrapping the card's keys in a binding lends them display() and the conflict check; target
    // and step are left at their defaults.
    const HotkeyBinding keys{.keyCode = hotkey.keyCode, .modifiers = hotkey.modifiers};
    row.display = keys.display();
    if (const auto label = hotkeys.conflictLabel(keys, std::nullopt, hotkey.card)) row.callout = conflict(*label);
    return row;
}

}  // namespace fw::ShortcutsSettings
