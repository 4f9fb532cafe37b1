// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "Hotkeys/HotkeyKeyMap.hpp"

#include <utility>

namespace fw::HotkeyKeyMap {
namespace {

// Translates between stored virtual key codes, X keysyms and the text of portal shortcuts, all
// from two constant tables. kKeys is searched by code in one direction and by keysym in the other;
// kShifted only adds further keysyms that lead back to a code. The functions share no mutable
// state and can be called in any order. A lookup that finds nothing returns an empty optional or
// an empty name, so callers must check before using the result.
struct Key {
    std::uint32_t keyCode;
    std::uint32_t keysym;
    std::string_view name;
};

// Virtual key code → keysym (the unshifted symbol of a US layout) and its X name.
constexpr Key kKeys[] = {
    {0x00, 'a', "a"},          {0x01, 's', "s"},           {0x02, 'd', "d"},          {0x03, 'f', "f"},
    {0x04, 'h', "h"},          {0x05, 'g', "g"},           {0x06, 'z', "z"},          {0x07, 'x', "x"},
    {0x08, 'c', "c"},          {0x09, 'v', "v"},           {0x0A, 0xA7, "section"},   {0x0B, 'b', "b"},
    {0x0C, 'q', "q"},          {0x0D, 'w', "w"},           {0x0E, 'e', "e"},          {0x0F, 'r', "r"},
    {0x10, 'y', "y"},          {0x11, 't', "t"},           {0x12, '1', "1"},          {0x13, '2', "2"},
    {0x14, '3', "3"},          {0x15, '4', "4"},           {0x16, '6', "6"},          {0x17, '5', "5"},
    {0x18, '=', "equal"},      {0x19, '9', "9"},           {0x1A, '7', "7"},          {0x1B, '-', "minus"},
    {0x1C, '8', "8"},          {0x1D, '0', "0"},           {0x1E, ']', "bracketright"}, {0x1F, 'o', "o"},
    {0x20, 'u', "u"},          {0x21, '[', "bracketleft"}, {0x22, 'i', "i"},          {0x23, 'p', "p"},
    {0x24, 0xFF0D, "Return"},  {0x25, 'l', "l"},           {0x26, 'j', "j"},          {0x27, '\'', "apostrophe"},
    {0x28, 'k', "k"},          {0x29, ';', "semicolon"},   {0x2A, '\\', "backslash"}, {0x2B, ',', "comma"},
    {0x2C, '/', "slash"},      {0x2D, 'n', "n"},           {0x2E, 'm', "m"},          {0x2F, '.', "period"},
    {0x30, 0xFF09, "Tab"},     {0x31, ' ', "space"},       {0x32, '`', "grave"},      {0x33, 0xFF08, "BackSpace"},
    {0x35, 0xFF1B, "Escape"},  {0x40, 0xFFCE, "F17"},      {0x41, 0xFFAE, "KP_Decimal"}, {0x43, 0xFFAA, "KP_Multiply"},
    {0x45, 0xFFAB, "KP_Add"},  {0x48, 0x1008FF13, "XF86AudioRaiseVolume"},
    {0x49, 0x1008FF11, "XF86AudioLowerVolume"},            {0x4A, 0x1008FF12, "XF86AudioMute"},
    {0x4B, 0xFFAF, "KP_Divide"}, {0x4C, 0xFF8D, "KP_Enter"}, {0x4E, 0xFFAD, "KP_Subtract"}, {0x4F, 0xFFCF, "F18"},
    {0x50, 0xFFD0, "F19"},     {0x51, 0xFFBD, "KP_Equal"}, {0x52, 0xFFB0, "KP_0"},    {0x53, 0xFFB1, "KP_1"},
    {0x54, 0xFFB2, "KP_2"},    {0x55, 0xFFB3, "KP_3"},     {0x56, 0xFFB4, "KP_4"},    {0x57, 0xFFB5, "KP_5"},
    {0x58, 0xFFB6, "KP_6"},    {0x59, 0xFFB7, "KP_7"},     {0x5A, 0xFFD1, "F20"},     {0x5B, 0xFFB8, "KP_8"},
    {0x5C, 0xFFB9, "KP_9"},    {0x60, 0xFFC2, "F5"},       {0x61, 0xFFC3, "F6"},      {0x62, 0xFFC4, "F7"},
    {0x63, 0xFFC0, "F3"},      {0x64, 0xFFC5, "F8"},       {0x65, 0xFFC6, "F9"},      {0x67, 0xFFC8, "F11"},
    {0x69, 0xFFCA, "F13"},     {0x6A, 0xFFCD, "F16"},      {0x6B, 0xFFCB, "F14"},     {0x6D, 0xFFC7, "F10"},
    {0x6F, 0xFFC9, "F12"},     {0x71, 0xFFCC, "F15"},      {0x72, 0xFF63, "Insert"},  {0x73, 0xFF50, "Home"},
    {0x74, 0xFF55, "Prior"},   {0x75, 0xFFFF, "Delete"},   {0x76, 0xFFC1, "F4"},      {0x77, 0xFF57, "End"},
    {0x78, 0xFFBF, "F2"},      {0x79, 0xFF56, "Next"},     {0x7A, 0xFFBE, "F1"},      {0x7B, 0xFF51, "Left"},
    {0x7C, 0xFF53, "Right"},   {0x7D, 0xFF54, "Down"},     {0x7E, 0xFF52, "Up"},
};

// What Shift types on a US layout, and the key it is typed on.
constexpr std::pair<std::uint32_t, std::uint32_t> kShifted[] = {
    {'!', 0x12}, {'@', 0x13}, {'#', 0x14}, {'$', 0x15}, {'%', 0x17}, {'^', 0x16}, {'&', 0x1A}, {'*', 0x1C},
    {'(', 0x19}, {')', 0x1D}, {'_', 0x1B}, {'+', 0x18}, {'{', 0x21}, {'}', 0x1E}, {':', 0x29}, {'"', 0x27},
    {'|', 0x2A}, {'<', 0x2B}, {'>', 0x2F}, {'?', 0x2C}, {'~', 0x32}, {0xFE20, 0x30},  // ISO_Left_Tab
};

// Linear search; the pointer leads into the constant table and stays valid for the whole run. A
// code with no entry, such as 0x34, gives null.
const Key* byCode(std::uint32_t keyCode) {
    for (const Key& key : kKeys)
        if (key.keyCode == keyCode) return &key;
    return nullptr;
}

}  // namespace

std::optional<std::uint32_t> keysym(std::uint32_t keyCode) {
    const Key* key = byCode(keyCode);
    return key ? std::optional(key->keysym) : std::nullopt;
}

std::optional<std::uint32_t> keyCode(std::uint32_t sym) {
    // The table holds letters in lower case only: 'M' (0x4D) becomes 'm' (0x6D), which is found
    // under 0x2E.
    if (sym >= 'A' && sym <= 'Z') sym += 'a' - 'A';
    for (const Key& key : kKeys)
        if (key.keysym == sym) return key.keyCode;
    // Symbols typed with Shift lead to the key they sit on, so '%' gives 0x17, the same code as
    // '5'. The Shift itself is not reported; the caller has to take it from the event's modifiers.
    for (const auto& [shifted, code] : kShifted)
        if (shifted == sym) return code;
    return std::nullopt;
}

// Matches the keysym exactly, without the case folding and shifted symbols of keyCode(): 'm' has a
// name here, 'M' and '%' do not. The view refers to a string literal, so it does not expire.
std::string_view keysymName(std::uint32_t sym) {
    for (const Key& key : kKeys)
        if (key.keysym == sym) return key.name;
    return {};
}

// The names cross over: cmdKey takes X's Control, and controlKey moves to Mod4, so the two stay
// distinct. Command with option, 0x0900, gives 0x04 | 0x08 = 0x0C. Lock bits are not set here;
// X11Hotkeys adds them when it grabs.
std::uint16_t xModifiers(std::uint32_t modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & cmdKey) mask |= xControl;
    if (modifiers & optionKey) mask |= xMod1;
    if (modifiers & controlKey) mask |= xMod4;
    if (modifiers & shiftKey) mask |= xShift;
    return mask;
}

// Uses the same modifier mapping as xModifiers(), written as text in a fixed order whatever the
// binding. Code 0x31 with shift and control (0x1200) gives "SHIFT+LOGO+space"; code 0x60 without
// modifiers gives just "F5".
std::optional<std::string> portalTrigger(std::uint32_t code, std::uint32_t modifiers) {
    const Key* key = byCode(code);
    if (!key) return std::nullopt;
    std::string trigger;
    if (modifiers & shiftKey) trigger += "SHIFT+";
    if (modifiers & cmdKey) trigger += "CTRL+";
    if (modifiers & optionKey) trigger += "ALT+";
    if (modifiers & controlKey) trigger += "LOGO+";
    return trigger + std::string(key->name);
}

}  // namespace fw::HotkeyKeyMap
