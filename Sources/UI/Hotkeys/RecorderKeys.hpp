// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <Qt>
#include <cstdint>
#include <optional>

#include "UI/Hotkeys/HotkeyRecorderModel.hpp"

class QKeyEvent;

namespace fw {

class HotkeyBackend;

/// A key press of the toolkit as the hotkey recorder stores it.
/// Thread: GUI thread.
namespace RecorderKeys {

/// Ctrl → command, Alt → option, Super → control, Shift → shift; the other modifiers are left out.
std::uint32_t modifiers(Qt::KeyboardModifiers qtModifiers);
/// The key code of a toolkit key: through its keysym when it is a key the table knows; keypad keys
/// when `keypad`; nothing otherwise.
std::optional<std::uint32_t> keyCode(int qtKey, bool keypad);
/// The whole press: the key code from `keys` (the desktop's own view of the physical key, so that
/// Shift does not change it) when it can tell, else from the toolkit's key.
HotkeyRecorderModel::KeyPress keyPress(const QKeyEvent& event, HotkeyBackend* keys);

}  // namespace RecorderKeys
}  // namespace fw
