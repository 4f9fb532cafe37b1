// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Foundation/KeyboardLayout.hpp"

#include <array>

namespace fw::KeyboardLayout {
namespace {

// Indexed by virtual key code; null where the key types no visible character.
constexpr auto kUSEnglish = [] {
    // Slots not assigned below stay null through the empty braces, which is what usEnglish() tests
    // for.
    std::array<const char*, 0x60> keys{};
    const char* const letters[] = {
        "a",     "s", "d", "f", "h",     "g", "z", "x", "c", "v", "§",  "b", "q", "w", "e", "r",  // 0x00…0x0F
        "y",     "t", "1", "2", "3",     "4", "6", "5", "=", "9", "7",  "-", "8", "0", "]", "o",  // 0x10…0x1F
        "u",     "[", "i", "p", nullptr, "l", "j", "'", "k", ";", "\\", ",", "/", "n", "m", ".",  // 0x20…0x2F
        nullptr, " ", "`",  // 0x30…0x32
    };
    // The position in the list is the key code: "s" lands at 1, the space at 0x31.
    for (std::size_t i = 0; i < std::size(letters); ++i) keys[i] = letters[i];
    // The numeric keypad.
    keys[0x41] = ".";
    keys[0x43] = "*";
    keys[0x45] = "+";
    keys[0x4B] = "/";
    keys[0x4E] = "-";
    keys[0x51] = "=";
    const char* const digits[] = {"0", "1", "2", "3", "4", "5", "6", "7"};
    // 0 to 7 fill 0x52 to 0x59; 0x5A stays null, so 8 and 9 are set apart.
    for (std::size_t i = 0; i < std::size(digits); ++i) keys[0x52 + i] = digits[i];
    keys[0x5B] = "8";
    keys[0x5C] = "9";
    return keys;
}();

// Starts as an empty function, which keyText() takes to mean the built-in layout. No lock guards
// it.
Layout& current() {
    static Layout layout;
    return layout;
}

}  // namespace

std::optional<std::string> usEnglish(std::uint32_t keyCode) {
    // The bound comes first, so a code of 0x60 or more never indexes the table.
    if (keyCode >= kUSEnglish.size() || !kUSEnglish[keyCode]) return std::nullopt;
    return std::string(kUSEnglish[keyCode]);
}

std::optional<std::string> keyText(std::uint32_t keyCode) {
    const Layout& layout = current();
    // An installed layout answers alone: its nullopt is not looked up again in US English.
    return layout ? layout(keyCode) : usEnglish(keyCode);
}

void setCurrent(Layout layout) {
    current() = std::move(layout);
}

}  // namespace fw::KeyboardLayout
