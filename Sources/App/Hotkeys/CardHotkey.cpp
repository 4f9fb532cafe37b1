// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Hotkeys/CardHotkey.hpp"

#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"

namespace fw {

// Converts a card hotkey to and from its JSON object, with the same five keys in both directions.
// Reading builds a complete new value before assigning it, so a read that throws leaves the target
// as it was, and the stored id replaces the random one.
void to_json(Json& json, const CardHotkey& hotkey) {
    JsonWriter out(json);
    out.put("id", hotkey.id);
    out.put("card", hotkey.card);
    out.put("keyCode", hotkey.keyCode);
    out.put("modifiers", hotkey.modifiers);
    out.put("label", hotkey.label);
}

void from_json(const Json& json, CardHotkey& hotkey) {
    const JsonReader in(json);
    hotkey = CardHotkey{
        .id = in.required<UUID>("id"),
        .card = in.required<HotkeyCard>("card"),
        .keyCode = in.required<std::uint32_t>("keyCode"),
        .modifiers = in.required<std::uint32_t>("modifiers"),
        .label = in.required<std::string>("label"),
    };
}

}  // namespace fw
