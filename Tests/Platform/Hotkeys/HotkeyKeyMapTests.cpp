// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "Hotkeys/HotkeyKeyMap.hpp"

namespace fw {
namespace {

using namespace HotkeyKeyMap;

// Checks the translation of key codes and modifier bits into X keysyms, X modifier masks and the
// trigger text for the portal. Each row is followed from key code to keysym, back again, and on to
// the keysym's name, so the lookups cannot drift apart. Codes and keysyms without a partner give
// an empty optional.
TEST(HotkeyKeyMap, KeyCodesStandForTheKeysymsOfTheirKeysBothWays) {
    struct Case {
        std::uint32_t keyCode;
        std::uint32_t keysym;
        const char* name;
    };
    const Case cases[] = {
        {0, 'a', "a"},           {46, 'm', "m"},          {29, '0', "0"},          {18, '1', "1"},
        {47, '.', "period"},     {43, ',', "comma"},      {49, ' ', "space"},      {36, 0xFF0D, "Return"},
        {48, 0xFF09, "Tab"},     {53, 0xFF1B, "Escape"},  {51, 0xFF08, "BackSpace"}, {117, 0xFFFF, "Delete"},
        {126, 0xFF52, "Up"},     {125, 0xFF54, "Down"},   {123, 0xFF51, "Left"},   {124, 0xFF53, "Right"},
        {0x60, 0xFFC2, "F5"},    {0x7A, 0xFFBE, "F1"},    {0x57, 0xFFB5, "KP_5"},  {0x4C, 0xFF8D, "KP_Enter"},
        {0x72, 0xFF63, "Insert"}, {0x0A, 0xA7, "section"}, {0x48, 0x1008FF13, "XF86AudioRaiseVolume"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keysym(c.keyCode), c.keysym) << c.name;
        EXPECT_EQ(keyCode(c.keysym), c.keyCode) << c.name;
        EXPECT_EQ(keysymName(c.keysym), c.name);
    }
    EXPECT_EQ(keysym(0x34), std::nullopt) << "no key has that code";
    EXPECT_EQ(keyCode(0xFFE1), std::nullopt) << "Shift alone is no key of a combination";
}

// Several keysyms lead to one key, so this direction cannot be undone: 'M' gives 46, but 46 gives
// 'm'. A keysym received with Shift held must still find the key that was pressed.
TEST(HotkeyKeyMap, ShiftedSymbolsAndCapitalsFindTheirKey) {
    EXPECT_EQ(keyCode('M'), 46u);
    EXPECT_EQ(keyCode('!'), 18u);
    EXPECT_EQ(keyCode('?'), 44u);
    EXPECT_EQ(keyCode('_'), 27u);
    EXPECT_EQ(keyCode(0xFE20), 48u) << "Shift+Tab";
}

// The trigger lists its modifiers in a fixed order, SHIFT, CTRL, ALT, LOGO, and ends with the
// key's name.
TEST(HotkeyKeyMap, ModifiersMapCommandToCtrlOptionToAltControlToSuper) {
    struct Case {
        std::uint32_t modifiers;
        std::uint16_t x;
        const char* trigger;
    };
    const Case cases[] = {
        {cmdKey, xControl, "CTRL+m"},
        {optionKey, xMod1, "ALT+m"},
        {controlKey, xMod4, "LOGO+m"},
        {shiftKey, xShift, "SHIFT+m"},
        {cmdKey | optionKey, xControl | xMod1, "CTRL+ALT+m"},
        {cmdKey | optionKey | controlKey | shiftKey, xControl | xMod1 | xMod4 | xShift, "SHIFT+CTRL+ALT+LOGO+m"},
        {cmdKey | 0x0400 | 0x0001, xControl, "CTRL+m"},  // other bits have no meaning here
    };
    for (const Case& c : cases) {
        EXPECT_EQ(xModifiers(c.modifiers), c.x) << c.trigger;
        EXPECT_EQ(portalTrigger(46, c.modifiers), c.trigger);
    }
    EXPECT_EQ(portalTrigger(36, cmdKey | optionKey), "CTRL+ALT+Return");
    // Without a known key there is no trigger at all, not one made of modifiers alone.
    EXPECT_EQ(portalTrigger(0x34, cmdKey), std::nullopt);
}

}  // namespace
}  // namespace fw
