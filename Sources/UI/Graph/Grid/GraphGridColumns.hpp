// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "UI/Graph/Grid/GraphGridDrop.hpp"

/// The column the user gave each card of the grid, kept in the setting "graphGridColumnsV1" as a JSON
/// object from card key ("source|<uid>", "chain|<UUID>", "output|<uid>", "channel|<n>") to column. Read
/// afresh on every use; a card without an entry takes its default column.
namespace fw::GraphGridColumns {

using Map = std::map<std::string, int, std::less<>>;

inline constexpr std::string_view settingKey = "graphGridColumnsV1";

/// The map a JSON text holds; empty for anything but an object of whole numbers.
Map decode(std::string_view text);
std::string encode(const Map& map);
/// The stored map. Thread: main queue.
Map read();
void write(const Map& map);

/// A key's stage by its prefix: "source|" 0, "chain|" 1, "channel|" 3, anything else 2.
int stageOf(std::string_view key);

/// The columns of one list of cards: each takes its stored column (else its place in the list), moved
/// on to the next free column of its stage while an earlier card holds it.
std::map<std::string, int> positions(const std::vector<std::string>& keys, const Map& map);

/// Every card's cell, in the order sources, chains, outputs, lanes.
using Cells = std::vector<std::pair<std::string, GraphGridDropTarget>>;

/// The map after moving the card `key` to `target.slot` of its own stage: a card of that stage already
/// there takes the moved card's old column. None when nothing is to be written: the key has no cell
/// (`moved` false) or the card already stands there (`moved` true).
struct MoveOutcome {
    bool moved = false;
    std::optional<Map> map;
};
MoveOutcome move(const Cells& cells, Map map, const std::string& key, GraphGridDropTarget target);

/// move() on the stored map, written back when it changed; answers whether the card stands at the
/// target now. Thread: main queue.
bool moveGridCard(const Cells& cells, const std::string& key, GraphGridDropTarget target);

}  // namespace fw::GraphGridColumns
