// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "App/PatchModel/ElementRef.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/UUID.hpp"

namespace fw {

class PatchDocument;
struct PatchConfig;

/// The column the user gave each card of a patch's flow graph, by card key: "source|<uid>",
/// "chain|<UUID>", "output|<uid>", "channel|<n>". A card without an entry takes its place in its list.
using CardColumns = std::map<std::string, int, std::less<>>;

/// The rules of the card grid that decide columns and, through them, lanes: four stages (sources 0,
/// chains 1, outputs 2, lanes 3), each a row of columns; column p of sources and outputs stands over
/// lane p of the patch's own device.
namespace CardGrid {

std::string sourceKey(std::string_view uid);
std::string chainKey(const UUID& id);
std::string outputKey(std::string_view uid);
std::string channelKey(int pair);
/// The key of the element's card; none for a link group or a route, which have no card of their own.
std::optional<std::string> key(const ElementRef& element);
/// The element whose card the key names; none for text that is not a card key.
std::optional<ElementRef> element(std::string_view key);

/// A key's stage by its prefix: "source|" 0, "chain|" 1, "channel|" 3, anything else 2.
int stageOf(std::string_view key);

/// The columns of one list of cards: each takes its stored column, else its place in the list, moved on to
/// the next free column of its stage while an earlier card holds it.
std::map<std::string, int> positions(const std::vector<std::string>& keys, const CardColumns& columns);

struct Cell {
    int stage = 0;
    int slot = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};
/// Every card's cell, in the order sources, chains, outputs (the own device's sink is none), lanes. A source
/// or an output in a lane of the own device stands in the lane's column; one outside the lanes never stands
/// over one (beyond them, from its stored column or its place in the list); chains stand where positions()
/// puts them. Sources of one lane share its column: they are shown in their list's order anyway.
using Cells = std::vector<std::pair<std::string, Cell>>;
Cells cells(const PatchDocument& document, const CardColumns& columns);
/// The document's stored columns with the column every current chain and output card stands in: what a
/// view that places cards by stored columns alone needs to stand them where the store does. Sources keep
/// their stored columns: the row shows them in their list's order, and their column names only a lane.
CardColumns resolvedColumns(const PatchDocument& document);

/// The columns after moving the card `key` to column `slot` of its own stage, stored for it: a card of
/// that stage already there takes the moved card's old column. None when nothing is to be written: the
/// key has no cell (`moved` false) or the card stands there with that column stored (`moved` true).
struct MoveOutcome {
    bool moved = false;
    std::optional<CardColumns> columns;
};
MoveOutcome move(const Cells& cells, CardColumns columns, const std::string& key, int slot);

/// The map a JSON value (text) holds: its entries of whole numbers, the others left out (noted under
/// LenientDecoding); empty for anything but an object.
CardColumns fromJson(const Json& json);
CardColumns decode(std::string_view text);

/// One patch's columns from the map the graph kept for every patch in a setting: entries
/// "<patch id>/<key>" are the patch's own; entries without a patch id (from before patches had their
/// own) count where the patch has none, for the patch's own cards only.
CardColumns fromSharedMap(const CardColumns& shared, const PatchConfig& patch);
/// Gives each patch without columns of its own those of the shared map that are its (fromSharedMap);
/// true when some patch took columns.
bool takeSharedMap(const CardColumns& shared, std::vector<PatchConfig>& patches);

}  // namespace CardGrid
}  // namespace fw
