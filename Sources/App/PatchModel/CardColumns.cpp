// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include "App/PatchModel/CardColumns.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>

#include "App/PatchModel/EditRanges.hpp"
#include "App/PatchModel/PatchDocument.hpp"
#include "Foundation/DecodingError.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/LenientDecoding.hpp"

namespace fw::CardGrid {
namespace {

constexpr std::size_t uuidLength = 36;

std::vector<std::string> sourceKeys(const PatchDocument& document) {
    std::vector<std::string> keys;
    for (const auto& source : document.sources()) keys.push_back(sourceKey(source.uid));
    return keys;
}

int ownPairCount(const PatchDocument& document) {
    const PatchEndpoint* own = document.sink(document.ownDeviceUID());
    return own ? std::clamp(own->pairCount, 1, EditRanges::maxPairs) : 1;
}

// The keys of the cards the patch shows: its sources, chains and outputs but its own device, and the
// lanes of its own device.
std::set<std::string> cardKeys(const PatchConfig& patch) {
    std::set<std::string> keys;
    const std::string own = "FW-" + patch.id.uuidString();
    for (const auto& source : patch.sources) keys.insert(sourceKey(source.uid));
    for (const auto& chain : patch.chains) keys.insert(chainKey(chain.id));
    int pairs = 1;
    for (const auto& sink : patch.sinks) {
        if (sink.uid == own)
            pairs = std::max(sink.pairCount, 1);
        else
            keys.insert(outputKey(sink.uid));
    }
    for (int pair = 0; pair < pairs; ++pair) keys.insert(channelKey(pair));
    return keys;
}

}  // namespace

std::string sourceKey(std::string_view uid) { return "source|" + std::string(uid); }
std::string chainKey(const UUID& id) { return "chain|" + id.uuidString(); }
std::string outputKey(std::string_view uid) { return "output|" + std::string(uid); }
std::string channelKey(int pair) { return "channel|" + std::to_string(pair); }

std::optional<std::string> key(const ElementRef& element) {
    switch (element.kind) {
        case ElementRef::Kind::source: return sourceKey(element.uid);
        case ElementRef::Kind::output: return outputKey(element.uid);
        case ElementRef::Kind::chain: return chainKey(element.id);
        case ElementRef::Kind::lane: return channelKey(element.pair);
        case ElementRef::Kind::group:
        case ElementRef::Kind::route: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<ElementRef> element(std::string_view key) {
    const auto after = [key](std::string_view prefix) -> std::optional<std::string_view> {
        if (!key.starts_with(prefix) || key.size() == prefix.size()) return std::nullopt;
        return key.substr(prefix.size());
    };
    if (const auto uid = after("source|")) return ElementRef::source(std::string(*uid));
    if (const auto uid = after("output|")) return ElementRef::output(std::string(*uid));
    if (const auto text = after("chain|")) {
        if (const auto id = UUID::fromString(*text)) return ElementRef::chain(*id);
        return std::nullopt;
    }
    if (const auto text = after("channel|")) {
        int pair = 0;
        const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), pair);
        if (error != std::errc{} || end != text->data() + text->size() || pair < 0) return std::nullopt;
        return ElementRef::lane(pair);
    }
    return std::nullopt;
}

int stageOf(std::string_view key) {
    if (key.starts_with("source|")) return 0;
    if (key.starts_with("chain|")) return 1;
    if (key.starts_with("channel|")) return 3;
    return 2;
}

std::map<std::string, int> positions(const std::vector<std::string>& keys, const CardColumns& columns) {
    std::set<std::pair<int, int>> taken;
    std::map<std::string, int> result;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto stored = columns.find(keys[i]);
        int column = std::max(0, stored != columns.end() ? stored->second : static_cast<int>(i));
        const int stage = stageOf(keys[i]);
        while (taken.contains({stage, column})) ++column;
        taken.insert({stage, column});
        result[keys[i]] = column;
    }
    return result;
}

Cells cells(const PatchDocument& document, const CardColumns& columns) {
    Cells result;
    const int pairs = ownPairCount(document);
    const auto inLane = [&](const PatchEndpoint& e) {
        return e.laneIndex && *e.laneIndex >= 0 && *e.laneIndex < pairs ? e.laneIndex : std::nullopt;
    };
    // A card outside the lanes never stands over one: from its stored column, else its place in the list, on
    // to the first free column beyond the lanes.
    const auto outside = [&](const std::string& key, std::size_t index, std::set<int>& taken) {
        const auto stored = columns.find(key);
        int column = std::max({stored != columns.end() ? stored->second : static_cast<int>(index), pairs, 0});
        while (taken.contains(column)) ++column;
        taken.insert(column);
        return column;
    };

    // Sources stand in their list's order whatever their columns: a column says only which lane a source
    // is in, and a lane holds any number of them.
    std::set<int> takenBySources;
    std::set<std::string> seen;
    const auto keys = sourceKeys(document);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!seen.insert(keys[i]).second) continue;
        const auto lane = inLane(document.sources()[i]);
        result.push_back({keys[i], {0, lane ? *lane : outside(keys[i], i, takenBySources)}});
    }

    std::vector<std::string> chains;
    for (const auto& chain : document.chains()) chains.push_back(chainKey(chain.id));
    const auto placed = positions(chains, columns);
    for (const auto& key : chains) result.push_back({key, {1, placed.at(key)}});

    // An output in a lane stands in its lane's column; a second one of the same lane stands beyond the lanes.
    const std::string own = document.ownDeviceUID();
    std::vector<const PatchEndpoint*> outputs;
    for (const auto& sink : document.sinks())
        if (sink.uid != own) outputs.push_back(&sink);
    std::set<int> takenByOutputs;
    std::map<std::string, int> columnOf;
    for (const PatchEndpoint* sink : outputs)
        if (const auto lane = inLane(*sink); lane && takenByOutputs.insert(*lane).second) columnOf.emplace(sink->uid, *lane);
    for (std::size_t j = 0; j < outputs.size(); ++j)
        if (!columnOf.contains(outputs[j]->uid))
            columnOf.emplace(outputs[j]->uid, outside(outputKey(outputs[j]->uid), j, takenByOutputs));
    std::set<std::string> shown;
    for (const PatchEndpoint* sink : outputs)
        if (shown.insert(sink->uid).second) result.push_back({outputKey(sink->uid), {2, columnOf.at(sink->uid)}});

    // A lane's card always stands at its own number.
    for (int pair = 0; pair < pairs; ++pair) result.push_back({channelKey(pair), {3, pair}});
    return result;
}

CardColumns resolvedColumns(const PatchDocument& document) {
    CardColumns result = document.cardColumns();
    for (const auto& [key, cell] : cells(document, document.cardColumns()))
        if (cell.stage == 1 || cell.stage == 2) result[key] = cell.slot;
    return result;
}

MoveOutcome move(const Cells& cells, CardColumns columns, const std::string& key, int slot) {
    const auto own = std::find_if(cells.begin(), cells.end(), [&](const auto& cell) { return cell.first == key; });
    if (own == cells.end()) return {};
    const auto [stage, old] = own->second;
    if (old == slot) {
        // A card standing there by its place in the list is pinned: removing an earlier card leaves it.
        const auto stored = columns.find(key);
        if (stored != columns.end() && stored->second == slot) return {true, std::nullopt};
        columns[key] = std::max(0, slot);
        return {true, std::move(columns)};
    }
    const auto occupant = std::find_if(cells.begin(), cells.end(), [&](const auto& cell) {
        return cell.first != key && cell.second.stage == stage && cell.second.slot == slot;
    });
    if (occupant != cells.end()) columns[occupant->first] = old;
    columns[key] = std::max(0, slot);
    return {true, std::move(columns)};
}

CardColumns decode(std::string_view text) {
    try {
        return fromJson(JsonCoding::parseBounded(text));
    } catch (const DecodingError&) {
        return {};
    }
}

CardColumns fromJson(const Json& json) {
    // Only where the cards stand: what does not read costs the card its column, never the patch or another
    // card's column. Noted where a stored file is read leniently.
    const auto unread = [](const DecodingError& error) {
        if (LenientDecoding* lenient = LenientDecoding::active()) lenient->note(error.within("cardColumns"));
    };
    if (!json.is_object()) {
        unread(JsonCoding::typeMismatch(json, "an object"));
        return {};
    }
    CardColumns columns;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_number_integer()) {
            unread(JsonCoding::typeMismatch(value, "an integer").within(key));
            continue;
        }
        // Beyond 63 bits a number is read without its sign, and held to the highest column like any far one.
        columns[key] = value.is_number_unsigned()
                           ? static_cast<int>(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT32_MAX))
                           : static_cast<int>(std::clamp<std::int64_t>(value.get<std::int64_t>(), INT32_MIN, INT32_MAX));
    }
    return columns;
}

CardColumns fromSharedMap(const CardColumns& shared, const PatchConfig& patch) {
    const std::string prefix = patch.id.uuidString() + "/";
    const std::set<std::string> cards = cardKeys(patch);
    CardColumns own, unscoped;
    for (const auto& [key, column] : shared) {
        if (key.starts_with(prefix)) {
            own[key.substr(prefix.size())] = column;
        } else {
            const bool otherPatch = key.size() > uuidLength && key[uuidLength] == '/' &&
                                    UUID::fromString(std::string_view(key).substr(0, uuidLength));
            // An unscoped entry stood for the card of that key in whichever patch showed it.
            if (!otherPatch && cards.contains(key)) unscoped[key] = column;
        }
    }
    own.merge(unscoped);  // keeps the patch's own entry where both have one
    return own;
}

bool takeSharedMap(const CardColumns& shared, std::vector<PatchConfig>& patches) {
    bool taken = false;
    for (auto& patch : patches) {
        if (patch.cardColumns && !patch.cardColumns->empty()) continue;
        auto columns = fromSharedMap(shared, patch);
        if (columns.empty()) continue;
        patch.cardColumns = std::move(columns);
        taken = true;
    }
    return taken;
}

}  // namespace fw::CardGrid
