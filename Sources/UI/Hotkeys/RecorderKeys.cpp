// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Hotkeys/RecorderKeys.hpp"

#include <QKeyEvent>
#include <utility>

#include "App/Hotkeys/HotkeyBinding.hpp"
#include "Hotkeys/HotkeyBackend.hpp"
#include "Hotkeys/HotkeyKeyMap.hpp"

namespace fw::RecorderKeys {
namespace {

// Toolkit keys outside Latin-1 and their keysyms.
constexpr std::pair<int, std::uint32_t> kSpecialKeys[] = {
    {Qt::Key_Escape, 0xFF1B},   {Qt::Key_Tab, 0xFF09},      {Qt::Key_Backtab, 0xFE20},     {Qt::Key_Backspace, 0xFF08},
    {Qt::Key_Return, 0xFF0D},   {Qt::Key_Enter, 0xFF8D},    {Qt::Key_Insert, 0xFF63},      {Qt::Key_Delete, 0xFFFF},
    {Qt::Key_Home, 0xFF50},     {Qt::Key_End, 0xFF57},      {Qt::Key_Left, 0xFF51},        {Qt::Key_Up, 0xFF52},
    {Qt::Key_Right, 0xFF53},    {Qt::Key_Down, 0xFF54},     {Qt::Key_PageUp, 0xFF55},      {Qt::Key_PageDown, 0xFF56},
    {Qt::Key_VolumeUp, 0x1008FF13}, {Qt::Key_VolumeDown, 0x1008FF11}, {Qt::Key_VolumeMute, 0x1008FF12},
};

// Asked before the special keys while the keypad flag is set. Period and comma share one keysym,
// so the decimal key gives the same code whichever of the two characters the layout puts on it.
// Enter stands in both tables and so resolves with or without the flag.
constexpr std::pair<int, std::uint32_t> kKeypadKeys[] = {
    {Qt::Key_Asterisk, 0xFFAA}, {Qt::Key_Plus, 0xFFAB}, {Qt::Key_Minus, 0xFFAD}, {Qt::Key_Period, 0xFFAE},
    {Qt::Key_Comma, 0xFFAE},    {Qt::Key_Slash, 0xFFAF}, {Qt::Key_Equal, 0xFFBD}, {Qt::Key_Enter, 0xFF8D},
};

// Decides `modifierOnly` in keyPress(). The lock keys and AltGr count here although modifiers()
// has no bit for them, so pressing one alone is still told apart from an ordinary key.
bool isModifierKey(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
        case Qt::Key_Hyper_L:
        case Qt::Key_Hyper_R: return true;
        default: return false;
    }
}

}  // namespace

// Each known flag is tested on its own and its bit added, so combinations add up: Ctrl+Shift gives
// cmdKey | shiftKey, and no known flag gives 0.
std::uint32_t modifiers(Qt::KeyboardModifiers qt) {
    std::uint32_t bits = 0;
    if (qt & Qt::ControlModifier) bits |= HotkeyBinding::cmdKey;
    if (qt & Qt::AltModifier) bits |= HotkeyBinding::optionKey;
    if (qt & Qt::MetaModifier) bits |= HotkeyBinding::controlKey;
    if (qt & Qt::ShiftModifier) bits |= HotkeyBinding::shiftKey;
    return bits;
}

std::optional<std::uint32_t> keyCode(int key, bool keypad) {
    if (keypad) {
        // Digits run in the same order in both numberings: Key_7 is 7 past Key_0 and becomes
        // 0xFFB7. A keypad key that is neither a digit nor in the table, such as Home, falls
        // through to the steps below.
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return HotkeyKeyMap::keyCode(0xFFB0 + std::uint32_t(key - Qt::Key_0));
        for (const auto& [qt, keysym] : kKeypadKeys)
            if (qt == key) return HotkeyKeyMap::keyCode(keysym);
    }
    // F1 to F20 are consecutive on both sides, so F5 becomes 0xFFBE + 4 = 0xFFC2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F20) return HotkeyKeyMap::keyCode(0xFFBE + std::uint32_t(key - Qt::Key_F1));
    for (const auto& [qt, keysym] : kSpecialKeys)
        if (qt == key) return HotkeyKeyMap::keyCode(keysym);
    // Latin-1 keys are their own keysyms (letters come upper-cased).
    if (key >= 0x20 && key <= 0xFF) return HotkeyKeyMap::keyCode(std::uint32_t(key));
    return std::nullopt;
}

HotkeyRecorderModel::KeyPress keyPress(const QKeyEvent& event, HotkeyBackend* keys) {
    HotkeyRecorderModel::KeyPress press;
    press.escape = event.key() == Qt::Key_Escape;
    press.modifierOnly = isModifierKey(event.key());
    press.modifiers = modifiers(event.modifiers());
    // Qt gives scan code 0 when the event carries none, as with synthetic events; the backend is
    // not asked then.
    if (keys && event.nativeScanCode() != 0) press.keyCode = keys->keyCodeOfScanCode(event.nativeScanCode());
    // The fallback sees the character Qt reports, which Shift can change, so it runs after the
    // scan code has given no key code.
    if (!press.keyCode) press.keyCode = keyCode(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
    return press;
}

}  // namespace fw::RecorderKeys
