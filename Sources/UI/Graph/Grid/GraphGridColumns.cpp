// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "UI/Graph/Grid/GraphGridColumns.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

#include "Foundation/Json.hpp"
#include "Foundation/UserDefaults.hpp"

namespace fw::GraphGridColumns {

// Text that cannot be parsed or is no object gives an empty map, so callers fall back to default
// columns and need no error path.
Map decode(std::string_view text) {
    Json json;
    try {
        json = JsonCoding::parseBounded(text);
    } catch (const DecodingError&) {
        return {};
    }
    if (!json.is_object()) return {};
    Map map;
    for (const auto& [key, value] : json.items()) {
        // One value that is no integer discards the whole map, including entries already read.
        if (!value.is_number_integer()) return {};
        const auto number = value.get<std::int64_t>();
        // Clamped before the cast, so 3000000000 becomes 2147483647 instead of wrapping to a
        // negative column.
        map[key] = static_cast<int>(std::clamp<std::int64_t>(number, INT32_MIN, INT32_MAX));
    }
    return map;
}

std::string encode(const Map& map) {
    Json json = Json::object();
    for (const auto& [key, column] : map) json[key] = column;
    return json.dump();
}

Map read() {
    return decode(UserDefaults::standard().stringValue(settingKey).value_or("{}"));
}

void write(const Map& map) {
    UserDefaults::standard().set(settingKey, PlistValue(encode(map)));
}

int stageOf(std::string_view key) {
    if (key.starts_with("source|")) return 0;
    if (key.starts_with("chain|")) return 1;
    if (key.starts_with("channel|")) return 3;
    // Any key without one of the three prefixes lands in stage 2.
    return 2;
}

// Earlier keys win: each takes its stored column, or else its index in the whole list, and moves
// right past columns taken in its stage. If "source|a" has no entry and "source|b" is stored at 0,
// a gets 0 and b gets 1. The shift is not written back to the map.
std::map<std::string, int> positions(const std::vector<std::string>& keys, const Map& map) {
    std::set<std::pair<int, int>> taken;
    std::map<std::string, int> result;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto stored = map.find(keys[i]);
        int column = std::max(0, stored != map.end() ? stored->second : static_cast<int>(i));
        const int stage = stageOf(keys[i]);
        while (taken.contains({stage, column})) ++column;
        taken.insert({stage, column});
        result[keys[i]] = column;
    }
    return result;
}

MoveOutcome move(const Cells& cells, Map map, const std::string& key, GraphGridDropTarget target) {
    const auto own =
        std::find_if(cells.begin(), cells.end(), [&](const auto& cell) { return cell.first == key; });
    if (own == cells.end()) return {};
    const auto [stage, old] = own->second;
    // A drop on the card's own slot counts as moved but carries no map, so moveGridCard() stores
    // nothing.
    if (old == target.slot) return {true, std::nullopt};
    const auto occupant = std::find_if(cells.begin(), cells.end(), [&](const auto& cell) {
        return cell.first != key && cell.second.stage == stage && cell.second.slot == target.slot;
    });
    // The two cards swap: a card from slot 0 dropped on slot 2 sends the one there to 0. Slots
    // come from cells, the places given by the caller, since the map may have no entry for either
    // card.
    if (occupant != cells.end()) map[occupant->first] = old;
    map[key] = std::max(0, target.slot);
    return {true, std::move(map)};
}

bool moveGridCard(const Cells& cells, const std::string& key, GraphGridDropTarget target) {
    const MoveOutcome outcome = move(cells, read(), key, target);
    if (outcome.map) write(*outcome.map);
    return outcome.moved;
}

}  // namespace fw::GraphGridColumns
