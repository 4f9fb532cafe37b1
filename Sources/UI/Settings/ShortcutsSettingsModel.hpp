// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "App/Hotkeys/CardHotkey.hpp"
#include "App/Hotkeys/HotkeyAction.hpp"
#include "App/Hotkeys/HotkeyBinding.hpp"

namespace fw {

class DevicesStore;
class GlobalHotkeys;

/// The rules of the Shortcuts settings tab, apart from its widgets: what each row shows, read afresh
/// from the hotkey registry and the device store every time a row is made.
/// Thread: main queue.
namespace ShortcutsSettings {

/// The steps the master volume actions offer, in percent.
inline constexpr std::array<int, 4> steps{1, 2, 5, 10};

struct TargetChoice {
    HotkeyTarget target;
    std::string label;
    friend bool operator==(const TargetChoice&, const TargetChoice&) = default;
};

/// What an action can work on. The microphone actions: "Alle Mikrofone", then every hardware input of
/// every patch, in order, named "<source> · <patch>" (the source's own name, else its device's, else its
/// uid). The others: "Aktives Gerät", then every patch by name.
std::vector<TargetChoice> targets(HotkeyAction action, const DevicesStore& devices);

/// The symbol of an action's row.
std::string_view symbol(HotkeyAction action);

/// A warning under a row: the combination is used twice (orange), or the desktop refused it (red).
struct Callout {
    enum class Kind { conflict, failed };
    Kind kind;
    std::string symbol;
    std::string message;
    friend bool operator==(const Callout&, const Callout&) = default;
};

struct ActionRow {
    HotkeyAction action;
    HotkeyBinding binding;
    std::vector<TargetChoice> targets;
    /// The picker's entries that show the binding's target and step; none when no entry does (a target
    /// whose patch or source is gone, a step off the list), which is shown but never stored by itself.
    std::optional<std::size_t> targetIndex;
    std::optional<std::size_t> stepIndex;
    /// Keys, target or step differ from the default.
    bool resetEnabled = false;
    /// A conflict first; a refused registration only while the hotkeys are switched on.
    std::optional<Callout> callout;
    friend bool operator==(const ActionRow&, const ActionRow&) = default;
};

ActionRow actionRow(HotkeyAction action, GlobalHotkeys& hotkeys, const DevicesStore& devices, bool enabled);

struct CardRow {
    CardHotkey hotkey;
    /// Its patch, source, output, chain or channel pair no longer exists.
    bool orphaned = false;
    std::string display;
    /// Only conflicts: a card hotkey's refused registration shows in the inspector, not here.
    std::optional<Callout> callout;
    friend bool operator==(const CardRow&, const CardRow&) = default;
};

CardRow cardRow(const CardHotkey& hotkey, GlobalHotkeys& hotkeys, const DevicesStore& devices);

}  // namespace ShortcutsSettings
}  // namespace fw
