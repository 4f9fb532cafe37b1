// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// How a stored hot key becomes a key of this desktop. Bindings keep virtual key codes (ANSI A = 0,
/// Return = 36, Space = 49, …) and the modifier bits command 0x0100, shift 0x0200, option 0x0800 and
/// control 0x1000. One table gives each key code the X keysym it stands for (the character the key
/// types on a US layout, or the key's own symbol) and that keysym's name; the modifiers map to
/// command → Ctrl, option → Alt, control → Super, shift → Shift.
/// Thread: any.
namespace fw::HotkeyKeyMap {

inline constexpr std::uint32_t cmdKey = 0x0100;
inline constexpr std::uint32_t shiftKey = 0x0200;
inline constexpr std::uint32_t optionKey = 0x0800;
inline constexpr std::uint32_t controlKey = 0x1000;

/// X's modifier bits.
inline constexpr std::uint16_t xShift = 1 << 0;
inline constexpr std::uint16_t xLock = 1 << 1;
inline constexpr std::uint16_t xControl = 1 << 2;
inline constexpr std::uint16_t xMod1 = 1 << 3;  ///< Alt
inline constexpr std::uint16_t xMod4 = 1 << 6;  ///< Super

/// The keysym a key code stands for; nothing for a code the table lacks.
std::optional<std::uint32_t> keysym(std::uint32_t keyCode);
/// The key code a keysym belongs to: the table's own keysyms, upper-case letters, the symbols Shift
/// gives on a US layout ("!" → 1, "?" → /) and Shift+Tab; nothing for a keysym no key code stands for.
std::optional<std::uint32_t> keyCode(std::uint32_t keysym);
/// The keysym's name as X writes it ("m", "Return", "space", "F5"); empty for one the table lacks.
std::string_view keysymName(std::uint32_t keysym);

/// The X modifiers of a binding's modifier bits; other bits have no X meaning and are left out.
std::uint16_t xModifiers(std::uint32_t modifiers);

/// The combination as a shortcut trigger of the desktop portal ("CTRL+ALT+m"): the modifiers SHIFT,
/// CTRL, ALT and LOGO, then the keysym's name; nothing for a key code the table lacks.
std::optional<std::string> portalTrigger(std::uint32_t keyCode, std::uint32_t modifiers);

}  // namespace fw::HotkeyKeyMap
