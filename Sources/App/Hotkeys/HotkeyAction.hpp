// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "App/Hotkeys/HotkeyBinding.hpp"

namespace fw {

/// The seven fixed hotkey actions. Lists show them, and the registry registers them, in this order;
/// the raw value is the case name.
enum class HotkeyAction { micMute, pushToTalk, pushToMute, masterMute, masterUp, masterDown, patchToggle };

inline constexpr std::array<HotkeyAction, 7> allHotkeyActions{
    HotkeyAction::micMute,  HotkeyAction::pushToTalk, HotkeyAction::pushToMute,  HotkeyAction::masterMute,
    HotkeyAction::masterUp, HotkeyAction::masterDown, HotkeyAction::patchToggle,
};

std::string_view toRaw(HotkeyAction action);
/// The action with exactly this raw value ("micMute", not "MicMute"), or nothing.
std::optional<HotkeyAction> hotkeyActionFromRaw(std::string_view raw);

/// "Mikrofone stumm", … in the current language.
std::string title(HotkeyAction action);
/// One line on what the action does, in the current language.
std::string summary(HotkeyAction action);
/// Acts while its keys are held: once when they go down and once when they come up. Every other
/// action acts once per press.
bool isHold(HotkeyAction action);
/// Uses its binding's `stepPercent`.
bool hasStep(HotkeyAction action);
/// ⌥⌘ with the action's key, its target and a step of 5.
HotkeyBinding defaultBinding(HotkeyAction action);

}  // namespace fw
