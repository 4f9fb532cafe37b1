// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <cstdint>
#include <string>

#include "App/Hotkeys/HotkeyCard.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

/// A hotkey the user gave one card. Identified by `id`; equal when all fields are. It stays stored
/// when its card is gone (the device store can tell, and a press then does nothing).
struct CardHotkey {
    UUID id = UUID::random();
    HotkeyCard card;
    /// As in HotkeyBinding.
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    /// The name under which the hotkey is listed and named in conflict messages.
    std::string label;

    friend bool operator==(const CardHotkey&, const CardHotkey&) = default;
};

/// JSON: "id", "card", "keyCode", "modifiers" and "label", all required.
void to_json(Json& json, const CardHotkey& hotkey);
void from_json(const Json& json, CardHotkey& hotkey);

}  // namespace fw
