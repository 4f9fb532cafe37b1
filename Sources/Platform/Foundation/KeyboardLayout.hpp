// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

/// The keyboard layout in use, asked which character a key types. Keys are named by the virtual key
/// codes hotkeys are stored with (ANSI A = 0, S = 1, …, Return = 36, Space = 49). The built-in layout
/// is US English; the hot-key back end installs the desktop session's layout, tests one of their own.
namespace fw::KeyboardLayout {

/// The character(s) a key code types, or nothing for a key that types none.
using Layout = std::function<std::optional<std::string>(std::uint32_t keyCode)>;

/// What the key types in the current layout without modifiers (letters in lower case); nothing for a
/// key that types no visible character (Return, Tab, arrows, function keys) or that the layout lacks.
/// Thread: main queue.
std::optional<std::string> keyText(std::uint32_t keyCode);

/// Makes `layout` the current layout; an empty function restores the built-in one. Thread: main queue.
void setCurrent(Layout layout);

/// The built-in US English layout. Thread: any.
std::optional<std::string> usEnglish(std::uint32_t keyCode);

}  // namespace fw::KeyboardLayout
