// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Hotkeys/HotkeyRecorderModel.hpp"

#include "Foundation/Localization.hpp"
#include "UI/Theme/Palette.hpp"

namespace fw {

// Decides what a key press means to the recorder and how the recorder looks. recording_ is the
// only state: keyDown() ends it on Escape or a complete combination and leaves it on for keys it
// refuses or ignores. label(), toolTip() and colors() read the same flag, so a caller has to fetch
// them again after each change.
HotkeyRecorderModel::Result HotkeyRecorderModel::keyDown(const KeyPress& key) {
    if (!recording_) return {};
    // Escape cancels before the modifiers are looked at, so it can never be recorded.
    if (key.escape) {
        recording_ = false;
        return {Outcome::cancelled};
    }
    if (key.modifierOnly) return {Outcome::ignored};
    constexpr std::uint32_t mask =
        HotkeyBinding::cmdKey | HotkeyBinding::optionKey | HotkeyBinding::controlKey | HotkeyBinding::shiftKey;
    // Bits outside the four are dropped, so they neither count as a modifier nor reach the
    // binding.
    const std::uint32_t modifiers = key.modifiers & mask;
    // Tested before the key code: an unstorable key without modifiers is refused, not ignored.
    if (modifiers == 0) return {Outcome::refused};
    if (!key.keyCode) return {Outcome::ignored};
    recording_ = false;
    return {Outcome::recorded, HotkeyBinding{.keyCode = *key.keyCode, .modifiers = modifiers}};
}

std::string HotkeyRecorderModel::label(const std::optional<HotkeyBinding>& binding) const {
    if (recording_) return localized("Taste drücken …");
    return binding ? binding->display() : localized("Nicht belegt");
}

std::string HotkeyRecorderModel::toolTip() const {
    return localized(recording_ ? "Neue Kombination drücken — Esc bricht ab"
                                : "Klicken und neue Tastenkombination drücken");
}

HotkeyRecorderModel::Colors HotkeyRecorderModel::colors(HotkeyFieldStyle style, bool hasBinding, bool hovering) const {
    if (recording_) return {Color::withOpacity(Color::fwAccent(), 0.18), Color::fwAccent(), Color::fwAccent(), 1.5};
    // Scales the opacities: the drawer's fill is 0.3 * 0.7 = 0.21 at rest and 0.3 under the
    // pointer. The border keeps its default width of 1.
    const double h = hovering ? 1.0 : 0.7;
    const QColor text = style == HotkeyFieldStyle::settings ? Color::fwPaper() : GraphUITheme::Drawer::primaryText();
    Colors colors{.text = hasBinding ? text : Color::withOpacity(text, 0.45)};
    if (style == HotkeyFieldStyle::settings) {
        colors.fill = Color::withOpacity(Color::fwInk(), h);
        colors.border = Color::withOpacity(Color::fwLine(), h);
    } else {
        colors.fill = Color::withOpacity(Qt::black, 0.3 * h);
        colors.border = Color::withOpacity(Qt::white, 0.16 * h);
    }
    return colors;
}

}  // namespace fw
