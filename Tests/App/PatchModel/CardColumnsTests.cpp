// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <map>

#include "App/PatchModel/CardColumns.hpp"
#include "App/PatchModel/PatchConfig.hpp"
#include "App/PatchModel/PatchDocument.hpp"

namespace fw {
namespace {

std::vector<int> columnsOf(const CardColumns& columns, const std::vector<std::string>& keys) {
    const auto placed = CardGrid::positions(keys, columns);
    std::vector<int> result;
    for (const auto& key : keys) result.push_back(placed.at(key));
    return result;
}

TEST(CardGridTest, MovingACardSwapsItWithTheOneInTheTargetColumn) {
    const CardGrid::Cells cells{{"source|A", {0, 0}}, {"source|B", {0, 1}}, {"source|C", {0, 2}},
                                {"chain|X", {1, 1}},  {"output|S", {2, 0}}, {"output|T", {2, 4}}};
    struct Case {
        std::string key;
        int to;
        bool moved;
        bool written;
        std::vector<int> sources;  // A, B, C afterwards
    };
    for (const Case& c : {Case{"source|A", 2, true, true, {2, 1, 0}}, Case{"source|C", 0, true, true, {2, 1, 0}},
                          Case{"source|B", 5, true, true, {0, 5, 2}},
                          // Where it stands already by its place in the list: pinned there.
                          Case{"source|A", 0, true, true, {0, 1, 2}}, Case{"source|Z", 1, false, false, {0, 1, 2}},
                          Case{"chain|X", 0, true, true, {0, 1, 2}}, Case{"output|T", 0, true, true, {0, 1, 2}}}) {
        const auto outcome = CardGrid::move(cells, {}, c.key, c.to);
        EXPECT_EQ(outcome.moved, c.moved) << c.key << " → " << c.to;
        EXPECT_EQ(outcome.columns.has_value(), c.written) << c.key << " → " << c.to;
        EXPECT_EQ(columnsOf(outcome.columns.value_or(CardColumns{}), {"source|A", "source|B", "source|C"}), c.sources)
            << c.key << " → " << c.to;
    }
    // An output moved onto another output's column swaps with it, not with a source there.
    EXPECT_EQ(CardGrid::move(cells, {}, "output|T", 0).columns, (CardColumns{{"output|S", 4}, {"output|T", 0}}));
    // Pinned already: nothing to write.
    EXPECT_EQ(CardGrid::move(cells, {{"source|A", 0}}, "source|A", 0).columns, std::nullopt);
}

TEST(CardGridTest, ListOrderBeatsStoredColumnsAndBadTextReadsEmpty) {
    const std::vector<std::string> keys{"source|A", "source|B", "source|C"};
    EXPECT_EQ(columnsOf({{"source|A", 1}}, keys), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(columnsOf({{"source|C", 0}}, keys), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(columnsOf({{"source|A", -4}}, {"source|A"}), std::vector<int>{0});
    for (const char* text : {"[1]", "{\"a\":\"x\"}", "{\"a\":1.5}", "nonsense", ""})
        EXPECT_TRUE(CardGrid::decode(text).empty()) << text;
    EXPECT_EQ(CardGrid::decode(R"({"chain|X": 3, "source|Y": 99999999999})"),
              (CardColumns{{"chain|X", 3}, {"source|Y", INT32_MAX}}));
    EXPECT_EQ(CardGrid::stageOf("channel|2"), 3);
    EXPECT_EQ(CardGrid::stageOf("airplay:1"), 2);
}

// A card's key is the stored form of its element: each card element has one and reads back from it; a
// group or a route has no card, and text that is no card key names no element.
TEST(CardGridTest, CardKeysAreTheStoredFormOfElements) {
    const UUID chain = *UUID::fromString("0A1B2C3D-0000-4000-8000-00000000000F");
    const std::pair<ElementRef, const char*> cards[] = {
        {ElementRef::source("fw.system-audio"), "source|fw.system-audio"},
        {ElementRef::output("airplay:AA:BB"), "output|airplay:AA:BB"},
        {ElementRef::chain(chain), "chain|0A1B2C3D-0000-4000-8000-00000000000F"},
        {ElementRef::lane(3), "channel|3"},
    };
    for (const auto& [element, key] : cards) {
        EXPECT_EQ(CardGrid::key(element), key);
        EXPECT_EQ(CardGrid::element(key), element) << key;
    }
    EXPECT_EQ(CardGrid::key(ElementRef::group(chain)), std::nullopt);
    EXPECT_EQ(CardGrid::key(ElementRef::route(chain)), std::nullopt);
    for (const char* text : {"source|", "chain|nonsense", "channel|-1", "channel|2x", "channel|", "lane|1", ""})
        EXPECT_EQ(CardGrid::element(text), std::nullopt) << text;
}

// A source or an output in a lane of the own device stands in its lane's column, whatever its stored one;
// a card outside the lanes never stands over one; sources of one lane share its column, a second output of a
// lane stands beyond the lanes; a lane's card stands at its number.
TEST(CardGridTest, CardsStandOverTheLanesTheyAreIn) {
    const UUID id = UUID::random();
    const std::string own = "FW-" + id.uuidString();
    PatchDocument document(PatchConfig{
        .id = id,
        .sources = {PatchEndpoint{.uid = "a", .laneIndex = 1}, PatchEndpoint{.uid = "b", .laneIndex = 1},
                    PatchEndpoint{.uid = "c"}},
        .sinks = {PatchEndpoint{.uid = own, .pairCount = 2}, PatchEndpoint{.uid = "spk"},
                  PatchEndpoint{.uid = "phones", .laneIndex = 0}, PatchEndpoint{.uid = "hdmi", .laneIndex = 0}},
        .routes = {RouteConfig{.fromSource = "a", .toUID = own, .toPair = 1},
                   RouteConfig{.fromSource = "b", .toUID = own, .toPair = 1},
                   RouteConfig{.fromPair = 0, .toUID = "phones"}, RouteConfig{.fromPair = 0, .toUID = "hdmi"}},
        .laneRoutesMigrated = true,
        .cardColumns = CardColumns{{"source|a", 4}, {"source|c", 0}, {"output|spk", 1}},
    });
    std::map<std::string, int> slots;
    for (const auto& [key, cell] : CardGrid::cells(document, document.cardColumns())) slots[key] = cell.slot;
    EXPECT_EQ(slots, (std::map<std::string, int>{{"source|a", 1}, {"source|b", 1}, {"source|c", 2},
                                                 {"output|phones", 0}, {"output|spk", 2}, {"output|hdmi", 3},
                                                 {"channel|0", 0}, {"channel|1", 1}}));
}

// The columns are stored with the patch only when it has some; a file without them, or with a map
// that cannot be read, loads with none and the rest of the patch intact.
TEST(CardGridTest, ColumnsTravelWithThePatch) {
    const UUID id = UUID::random();
    PatchDocument document(PatchConfig{.id = id, .name = "P", .cardColumns = CardColumns{{"source|mic", 2}}});
    EXPECT_EQ(document.cardColumns(), (CardColumns{{"source|mic", 2}}));
    const Json written = document.snapshot(false);
    EXPECT_EQ(written.at("cardColumns"), Json::parse(R"({"source|mic": 2})"));
    EXPECT_EQ(Json(written).get<PatchConfig>().cardColumns, (CardColumns{{"source|mic", 2}}));

    EXPECT_FALSE(Json(PatchDocument(PatchConfig{.id = id}).snapshot(false)).contains("cardColumns"));
    for (const char* stored : {R"({"name": "P"})", R"({"name": "P", "cardColumns": [1]})",
                               R"({"name": "P", "cardColumns": {"source|mic": "x"}})"}) {
        const auto config = Json::parse(stored).get<PatchConfig>();
        EXPECT_EQ(config.name, "P") << stored;
        EXPECT_TRUE(PatchDocument(config).cardColumns().empty()) << stored;
    }
}

// The setting the graph once kept for every patch: a patch takes its own entries, and the entries
// without a patch id from before patches had their own where it has none, for its own cards only;
// other patches' stay out.
TEST(CardGridTest, ASharedMapGivesEachPatchItsOwnColumns) {
    const UUID a = UUID::random(), b = UUID::random(), chain = UUID::random();
    const CardColumns shared{{a.uuidString() + "/source|mic", 3},
                             {a.uuidString() + "/source|player", 1},
                             {b.uuidString() + "/source|mic", 7},
                             {"source|player", 4},
                             {"output|spk", 6},
                             {"output|FW-" + b.uuidString(), 8},
                             {"channel|1", 5},
                             {CardGrid::chainKey(chain), 2}};
    const auto patch = [&](UUID id, std::vector<std::string> sources, bool withChain = false) {
        PatchConfig config{.id = id};
        for (auto& uid : sources) config.sources.push_back(PatchEndpoint{.uid = std::move(uid)});
        config.sinks = {PatchEndpoint{.uid = "spk"}, PatchEndpoint{.uid = "FW-" + id.uuidString(), .pairCount = 2}};
        if (withChain) config.chains = {PatchConfig::Chain{.id = chain}};
        return config;
    };
    EXPECT_EQ(CardGrid::fromSharedMap(shared, patch(a, {"mic", "player"}, true)),
              (CardColumns{{"source|mic", 3}, {"source|player", 1}, {"output|spk", 6}, {"channel|1", 5},
                           {CardGrid::chainKey(chain), 2}}));
    EXPECT_EQ(CardGrid::fromSharedMap(shared, patch(b, {"mic", "player"})),
              (CardColumns{{"source|mic", 7}, {"source|player", 4}, {"output|spk", 6}, {"channel|1", 5}}))
        << "the own device has no card of its own";
    EXPECT_EQ(CardGrid::fromSharedMap(shared, PatchConfig{.sources = {PatchEndpoint{.uid = "player"}}}),
              (CardColumns{{"source|player", 4}}))
        << "no output, one lane: none of theirs";
}

}  // namespace
}  // namespace fw
