// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <random>
#include <set>

#include "App/PatchModel/PatchDocument.hpp"
#include "App/PatchModel/StoredRanges.hpp"
#include "Support/RandomRuns.hpp"

namespace fw {
namespace {

/// The items of `items` whose key no earlier one has, in order.
template <typename Item, typename Key>
std::vector<Item> firstOfEach(const std::vector<Item>& items, Key key, std::set<std::string>& seen) {
    std::vector<Item> kept;
    for (const auto& item : items)
        if (seen.insert(key(item)).second) kept.push_back(item);
    return kept;
}

std::vector<UUID> chainIDs(const std::vector<FilterChain>& chains) {
    std::vector<UUID> ids;
    for (const auto& chain : chains) ids.push_back(chain.id);
    return ids;
}

std::vector<UUID> slotIDs(const std::vector<FilterChain>& chains) {
    std::vector<UUID> ids;
    for (const auto& chain : chains)
        for (const auto& slot : chain.slots) ids.push_back(slot.id);
    return ids;
}

// Patches listing sources, outputs, chains, filters, routes and groups under ids drawn from a few, in any
// order: wherever such a patch enters (its stored form mended, a document made of it, a scene taken over
// by one), each id is held once, by the first entry that had it, in the order stored, and everything
// else stays as stored. Mending twice changes nothing more.
TEST(StoredRanges, EveryWayInKeepsTheFirstEntryOfEachIDOverRandomPatches) {
    const auto ids = [](int n) {
        std::vector<UUID> pool;
        for (int i = 0; i < n; ++i) pool.push_back(UUID::random());
        return pool;
    };
    const std::vector<UUID> chainPool = ids(3), filterPool = ids(4), routePool = ids(3), groupPool = ids(3);
    const std::vector<std::string> uidPool{"a", "b", "c"};
    const auto uid = [](const PatchEndpoint& e) { return e.uid; };
    const auto uuid = [](const auto& item) { return item.id.uuidString(); };

    const unsigned first = test::randomSeed(1);
    const int runs = test::randomRuns(400);
    for (unsigned seed = first; seed < first + static_cast<unsigned>(runs); ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto count = [&](int most) { return std::uniform_int_distribution<int>(0, most)(random); };
        const auto pick = [&](const auto& pool) {
            return pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)];
        };
        // Every entry tells itself apart by a value in range: which one was kept shows.
        float mark = 0.0f;
        const auto next = [&] { return mark += 0.01f; };
        const auto filters = [&](int most) {
            std::vector<PatchConfig::Filter> list;
            for (int i = count(most); i > 0; --i)
                list.push_back(PatchConfig::Filter{.id = pick(filterPool), .curatedID = std::to_string(next())});
            return list;
        };
        PatchConfig stored{.name = "P", .laneRoutesMigrated = true};
        for (int i = count(6); i > 0; --i) stored.sources.push_back({.uid = pick(uidPool), .gainL = next()});
        for (int i = count(4); i > 0; --i) stored.sinks.push_back({.uid = pick(uidPool), .gainL = next()});
        for (int i = count(4); i > 0; --i)
            stored.chains.push_back({.id = pick(chainPool), .filters = filters(3), .gain = next()});
        stored.filters = filters(2);
        for (int i = count(5); i > 0; --i)
            stored.routes.push_back({.id = pick(routePool), .fromSource = pick(uidPool), .toUID = "a", .gain = next()});
        for (int i = count(3); i > 0; --i) stored.linkGroups.push_back({.id = pick(groupPool), .gain = next()});

        PatchConfig expected = stored;
        std::set<std::string> sources, sinks, chains, slots, routes, groups;
        expected.sources = firstOfEach(stored.sources, uid, sources);
        expected.sinks = firstOfEach(stored.sinks, uid, sinks);
        expected.chains = firstOfEach(stored.chains, uuid, chains);
        for (auto& chain : expected.chains) chain.filters = firstOfEach(chain.filters, uuid, slots);
        expected.filters = firstOfEach(stored.filters, uuid, slots);
        expected.routes = firstOfEach(stored.routes, uuid, routes);
        expected.linkGroups = firstOfEach(stored.linkGroups, uuid, groups);
        const auto entries = [](const PatchConfig& p) {
            std::size_t n = p.sources.size() + p.sinks.size() + p.chains.size() + p.filters.size() + p.routes.size() +
                            p.linkGroups.size();
            for (const auto& chain : p.chains) n += chain.filters.size();
            return n;
        };

        PatchConfig mended = stored;
        const StoredRanges::Mended once = StoredRanges::limit(mended);
        EXPECT_EQ(JsonCoding::encode(mended), JsonCoding::encode(expected));
        // The filters of a chain left out go with it, uncounted.
        std::size_t inChainsLeftOut = 0;
        std::set<std::string> chainsSeen;
        for (const auto& chain : stored.chains)
            if (!chainsSeen.insert(chain.id.uuidString()).second) inChainsLeftOut += chain.filters.size();
        EXPECT_EQ(once.repeated, entries(stored) - entries(expected) - inChainsLeftOut);
        EXPECT_EQ(once.repeated > 0, !once.firstRepeated.empty());
        EXPECT_EQ(once.levels + once.places, 0u);
        const StoredRanges::Mended twice = StoredRanges::limit(mended);
        EXPECT_FALSE(twice.any());
        EXPECT_EQ(JsonCoding::encode(mended), JsonCoding::encode(expected));

        // A document made of the stored patch, and one taking it over as a scene.
        const PatchDocument made(stored);
        PatchDocument scene(PatchConfig{.id = stored.id, .name = "P"});
        PatchDocument::Edit(scene).takeOverScene(stored);
        // Which entry each is, by its mark; the document's own migrations aside (a chain for the older
        // filters, the own device's output appended).
        const auto marks = [](const auto& items) {
            std::vector<std::pair<std::string, float>> result;
            for (const auto& item : items) {
                if constexpr (std::is_same_v<std::decay_t<decltype(item)>, PatchEndpoint>)
                    result.emplace_back(item.uid, item.gainL);
                else
                    result.emplace_back(item.id.uuidString(), item.gain);
            }
            return result;
        };
        for (const PatchDocument* document : {&made, static_cast<const PatchDocument*>(&scene)}) {
            EXPECT_EQ(marks(document->sources()), marks(expected.sources));
            std::vector<PatchEndpoint> sinksKept = document->sinks();
            sinksKept.pop_back();
            EXPECT_EQ(marks(sinksKept), marks(expected.sinks));
            EXPECT_EQ(marks(document->routes()), marks(expected.routes));
            EXPECT_EQ(marks(document->linkGroups()), marks(expected.linkGroups));
        }
        std::vector<FilterChain> expectedChains;
        for (const auto& chain : expected.chains) expectedChains.push_back(FilterChain::restored(chain));
        if (expectedChains.empty() && !expected.filters.empty()) {
            expectedChains.push_back(FilterChain{});
            for (const auto& filter : expected.filters)
                expectedChains.back().slots.push_back(FilterSlot::restored(filter));
        }
        EXPECT_EQ(slotIDs(made.chains()), slotIDs(expectedChains));
        if (!expected.chains.empty()) {
            EXPECT_EQ(chainIDs(made.chains()), chainIDs(expectedChains));
        }
    }
}

}  // namespace
}  // namespace fw
