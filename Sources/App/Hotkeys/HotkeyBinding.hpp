// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "App/Hotkeys/HotkeyTarget.hpp"
#include "Foundation/Json.hpp"

namespace fw {

/// The key combination of a hotkey action with what it works on and, for the master steps, how far.
/// Key codes are virtual key codes (ANSI A = 0, …), modifiers the bits below; any other modifier bit
/// is kept as it is. Whether two combinations conflict is decided by key code and modifiers alone.
struct HotkeyBinding {
    static constexpr std::uint32_t cmdKey = 0x0100;
    static constexpr std::uint32_t shiftKey = 0x0200;
    static constexpr std::uint32_t optionKey = 0x0800;
    static constexpr std::uint32_t controlKey = 0x1000;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    HotkeyTarget target = HotkeyTarget::activeDevice();
    /// Step of `masterUp` and `masterDown` in percent of fader position; other actions ignore it.
    int stepPercent = 5;

    /// The combination as this desktop names it, "Strg+Alt+M": the stored ⌘ is Ctrl, ⌥ Alt, ⇧ Shift and
    /// ⌃ Super, named in that order and each followed by "+", then keyName(keyCode).
    std::string display() const;

    /// The name of a key: a fixed word or symbol for Return, comma, period, space bar, Escape and the
    /// arrows; else what the current keyboard layout types on it, in upper case; else "#" and the code.
    static std::string keyName(std::uint32_t keyCode);

    friend bool operator==(const HotkeyBinding&, const HotkeyBinding&) = default;

private:
    /// Asked again on every call, so names follow the layout in use.
    static std::optional<std::string> layoutKeyName(std::uint32_t keyCode);
};

/// JSON: "keyCode", "modifiers", "target" and "stepPercent", all required.
void to_json(Json& json, const HotkeyBinding& binding);
void from_json(const Json& json, HotkeyBinding& binding);

}  // namespace fw
