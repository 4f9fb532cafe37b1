// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/Hotkeys/HotkeyDefaults.hpp"

#include <optional>
#include <string>

#include "Foundation/DecodingError.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::HotkeyDefaults {
namespace {

// Keeps the action bindings and the card hotkeys as JSON bytes under two user-defaults keys.
// Loading goes through stored, which gives nothing both for an absent value and for a
// DecodingError, so each loader needs just one fallback; saving goes through store, which turns
// the JSON into data.
template <typename T>
std::optional<T> stored(std::string_view key) {
    const auto data = UserDefaults::standard().dataValue(key);
    if (!data) return std::nullopt;
    try {
        return JsonCoding::decode<T>(JsonCoding::parseBounded(*data));
    } catch (const DecodingError&) {
    }
    return std::nullopt;
}

void store(std::string_view key, const Json& json) {
    std::string text;
    try {
        text = json.dump();
    } catch (const Json::exception&) {
        return;  // Text that is not UTF-8 has no JSON form; the stored value stays.
    }
    UserDefaults::standard().set(key, PlistValue(PlistData(text.begin(), text.end())));
}

}  // namespace

Bindings loadBindings() {
    Bindings bindings;
    // Filling in the defaults first gives every action an entry, which HotkeyHookup::binding
    // relies on when it calls at().
    for (HotkeyAction action : allHotkeyActions) bindings.emplace(action, defaultBinding(action));
    const auto members = stored<std::map<std::string, HotkeyBinding>>(bindingsKey);
    if (!members) return bindings;
    // The action already has its default here, so a plain insert would leave that in place and
    // drop the stored binding.
    for (const auto& [raw, binding] : *members)
        if (const auto action = hotkeyActionFromRaw(raw)) bindings.insert_or_assign(*action, binding);
    return bindings;
}

void saveBindings(const Bindings& bindings) {
    // Built afresh rather than from the stored value, so members under unknown keys, which loading
    // skips, are gone after a save.
    Json json = Json::object();
    for (HotkeyAction action : allHotkeyActions) {
        const auto it = bindings.find(action);
        json[std::string(toRaw(action))] = it != bindings.end() ? it->second : defaultBinding(action);
    }
    store(bindingsKey, json);
}

std::vector<CardHotkey> loadCardBindings() {
    return stored<std::vector<CardHotkey>>(cardBindingsKey).value_or(std::vector<CardHotkey>{});
}

void saveCardBindings(const std::vector<CardHotkey>& hotkeys) {
    store(cardBindingsKey, JsonCoding::encode(hotkeys));
}

}  // namespace fw::HotkeyDefaults
