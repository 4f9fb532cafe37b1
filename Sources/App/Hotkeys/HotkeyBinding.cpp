// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Hotkeys/HotkeyBinding.hpp"

#include "Foundation/JsonReader.hpp"
#include "Foundation/JsonWriter.hpp"
#include "Foundation/KeyboardLayout.hpp"
#include "Foundation/Localization.hpp"
#include "Foundation/TextCompare.hpp"

namespace fw {

// Turns a key combination into readable text and converts the binding to and from JSON. The text
// starts with the modifiers, tested in a fixed order, and ends with the key's name, which comes
// from a fixed list, the keyboard layout or the bare code. Modifiers 0x0900 with key code 36 give
// "Strg+Alt+Eingabe" before translation. Bits without a name here are left out of the text but
// stay in the stored value.
std::string HotkeyBinding::display() const {
    std::string text;
    for (const auto& [mask, name] : {std::pair{cmdKey, "Strg"}, std::pair{optionKey, "Alt"},
                                     std::pair{shiftKey, "Umschalt"}, std::pair{controlKey, "Super"}})
        if (modifiers & mask) text += localized(name) + "+";
    return text + keyName(keyCode);
}

std::string HotkeyBinding::keyName(std::uint32_t keyCode) {
    switch (keyCode) {
        case 36: return localized("Eingabe");
        case 43: return ",";
        case 47: return ".";
        case 49: return localized("Leertaste");
        case 53: return "Esc";
        case 123: return "←";
        case 124: return "→";
        case 125: return "↓";
        case 126: return "↑";
        default: break;
    }
    if (const auto text = layoutKeyName(keyCode)) {
        // A key whose text is empty would leave a name nobody can see, so it falls through to the
        // code.
        if (auto upper = uppercased(*text); !upper.empty()) return upper;
    }
    // Last resort, so the name is never empty: a stored code of 70000 is above the 16-bit limit,
    // skips the layout and shows as "#70000".
    return "#" + std::to_string(keyCode);
}

std::optional<std::string> HotkeyBinding::layoutKeyName(std::uint32_t keyCode) {
    // Key events carry 16-bit codes; a larger stored value names no key of any layout.
    if (keyCode > 0xFFFF) return std::nullopt;
    return KeyboardLayout::keyText(keyCode);
}

void to_json(Json& json, const HotkeyBinding& binding) {
    JsonWriter out(json);
    out.put("keyCode", binding.keyCode);
    out.put("modifiers", binding.modifiers);
    out.put("target", binding.target);
    out.put("stepPercent", binding.stepPercent);
}

// Values are taken over without a range check. The new binding is complete before it is assigned,
// so a read that throws leaves the old one whole.
void from_json(const Json& json, HotkeyBinding& binding) {
    const JsonReader in(json);
    binding = HotkeyBinding{
        .keyCode = in.required<std::uint32_t>("keyCode"),
        .modifiers = in.required<std::uint32_t>("modifiers"),
        .target = in.required<HotkeyTarget>("target"),
        .stepPercent = in.required<int>("stepPercent"),
    };
}

}  // namespace fw
