// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <string_view>
#include <vector>

#include "App/Hotkeys/CardHotkey.hpp"
#include "App/Hotkeys/HotkeyAction.hpp"
#include "App/Hotkeys/HotkeyBinding.hpp"

/// The two user-defaults values in which hotkeys persist, each as data holding compact UTF-8 JSON.
/// Stored values that do not decode fall back silently, as hotkey storage never reports.
/// Thread: main queue.
namespace fw::HotkeyDefaults {

/// An object with one binding per action, keyed by the action's raw value.
inline constexpr std::string_view bindingsKey = "hotkeyBindings";
/// An array of card hotkeys; their order decides the numbers they are registered under.
inline constexpr std::string_view cardBindingsKey = "hotkeyCardBindings";

/// A binding for every action.
using Bindings = std::map<HotkeyAction, HotkeyBinding>;

/// Every action's stored binding, or its default where none is stored. Members under other keys are
/// ignored; when the stored value does not decode as a whole (one bad member is enough), all seven
/// take their defaults.
Bindings loadBindings();

/// Stores all seven actions, those missing from `bindings` with their default.
void saveBindings(const Bindings& bindings);

/// The stored card hotkeys in their order; empty when none are stored or one element does not decode.
std::vector<CardHotkey> loadCardBindings();

void saveCardBindings(const std::vector<CardHotkey>& hotkeys);

}  // namespace fw::HotkeyDefaults
