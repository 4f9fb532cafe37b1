// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "App/PatchModel/PatchDocument.hpp"
#include "App/PatchModel/Routing.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using Maker = RouteConfig::Maker;
using Rest = Routing::Rest;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000119");
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000119";
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000011C1");
const UUID kGroup = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000011A1");

PatchEndpoint endpoint(const std::string& uid, std::optional<int> lane = std::nullopt) {
    return PatchEndpoint{.uid = uid, .laneIndex = lane};
}
PatchEndpoint onChain(PatchEndpoint e) {
    e.chainID = kChain;
    return e;
}
PatchEndpoint own(int pairs) { return PatchEndpoint{.uid = kOwn, .pairCount = pairs}; }

/// A route written as "origin>target:pair", the origin a source uid, "chain" or "lane<n>", the target "own" or
/// a sink uid; `by` who made it.
RouteConfig route(const std::string& text, Maker by = Maker::rule) {
    const auto arrow = text.find('>');
    const auto colon = text.rfind(':');
    const std::string from = text.substr(0, arrow);
    const std::string to = text.substr(arrow + 1, colon - arrow - 1);
    RouteConfig r{.toUID = to == "own" ? kOwn : to, .toPair = std::stoi(text.substr(colon + 1)), .madeBy = by};
    if (from == "chain")
        r.fromChain = kChain;
    else if (from.starts_with("lane"))
        r.fromPair = std::stoi(from.substr(4));
    else
        r.fromSource = from;
    return r;
}

std::string text(const RouteConfig& r) {
    const std::string origin = r.fromSource ? *r.fromSource
                               : r.fromChain ? std::string("chain")
                                             : "lane" + std::to_string(r.fromPair.value_or(-1));
    const std::string by = r.madeBy == Maker::user ? " (user)" : r.madeBy == Maker::lane ? " (lane)" : "";
    return origin + ">" + (r.toUID == kOwn ? "own" : r.toUID) + ":" + std::to_string(r.toPair) + by;
}

std::vector<std::string> texts(const std::vector<RouteConfig>& routes) {
    std::vector<std::string> result;
    for (const auto& r : routes) result.push_back(text(r));
    std::sort(result.begin(), result.end());
    return result;
}

struct Patch {
    std::vector<PatchEndpoint> sources;
    std::vector<PatchEndpoint> sinks;
    std::vector<RouteConfig> routes;
    std::vector<std::vector<std::string>> groups = {};
    /// The lanes the user put cards into, by uid: set after the patch is read, as the user's moves set them.
    std::map<std::string, int> lanes = {};
};

PatchConfig config(const Patch& p) {
    PatchConfig c{.id = kPatch, .name = "Wege", .sources = p.sources, .sinks = p.sinks,
                  .chains = {PatchConfig::Chain{.id = kChain, .name = "Stimme"}}, .routes = p.routes,
                  .routesMigrated = true, .laneRoutesMigrated = true};
    for (std::size_t i = 0; i < p.groups.size(); ++i)
        c.linkGroups.push_back(LinkGroup{.id = i == 0 ? kGroup : UUID::random(), .name = "G", .kind = LinkGroup::Kind::source,
                                         .memberUIDs = p.groups[i]});
    return c;
}

/// The document after the rewiring, with the lane rule's cables in step as every edit ends.
void applied(PatchDocument& d, const Routing::Rewiring& rewiring) {
    PatchDocument::Edit edit(d);
    Routing::apply(edit, rewiring);
}

/// The patch as read, then its cards moved into their lanes.
std::unique_ptr<PatchDocument> document(const Patch& p) {
    auto d = std::make_unique<PatchDocument>(config(p));
    for (const auto& [uid, lane] : p.lanes) {
        applied(*d, Routing::setSourceLane(*d, uid, lane));
        applied(*d, Routing::setSinkLane(*d, uid, lane));
    }
    return d;
}

/// The ways the plan hears, as "origin>target:pair" or "origin>lane<n>>target:pair".
std::vector<std::string> ways(const PatchDocument& d) {
    const auto plan = Routing::plan(d);
    std::vector<std::string> result;
    for (const auto& way : plan.ways) {
        const RouteConfig& r = d.routes()[way.route];
        const std::string origin = way.source ? *way.source : "chain";
        if (way.monitor) {
            const RouteConfig& m = d.routes()[*way.monitor];
            result.push_back(origin + ">lane" + std::to_string(r.toPair) + ">" + m.toUID + ":" + std::to_string(m.toPair));
        } else {
            result.push_back(origin + ">" + (r.toUID == kOwn ? "own" : r.toUID) + ":" + std::to_string(r.toPair));
        }
    }
    std::sort(result.begin(), result.end());
    return result;
}

std::map<std::string, Rest> resting(const PatchDocument& d) {
    const auto plan = Routing::plan(d);
    std::map<std::string, Rest> result;
    for (std::size_t i = 0; i < d.routes().size(); ++i)
        if (plan.rests[i] != Rest::none) result[text(d.routes()[i])] = plan.rests[i];
    return result;
}

// What plays is read off the routes alone: each origin reaches each sink's pair once, through a lane where
// one carries it, by a group mate's route where it has none of its own; what cannot play rests.
TEST(RoutingPlan, EachOriginIsHeardOnceOnEachPair) {
    struct Row {
        const char* what;
        Patch patch;
        std::vector<std::string> heard;
        std::map<std::string, Rest> rests;
    };
    const std::vector<Row> rows{
        {"a lane carries the source to its output: the direct route rests",
         {{endpoint("mic")}, {endpoint("hdmi"), own(1)}, {route("mic>hdmi:0", Maker::user)}, {}, {{"mic", 0}, {"hdmi", 0}}},
         {"mic>lane0>hdmi:0", "mic>own:0"},
         {{"mic>hdmi:0 (user)", Rest::carriedByLane}}},
        {"an output of another lane hears the direct route",
         {{endpoint("mic")}, {endpoint("hdmi"), own(2)}, {route("mic>hdmi:0")}, {}, {{"mic", 0}, {"hdmi", 1}}},
         {"mic>hdmi:0", "mic>own:0"},
         {}},
        {"a source on a chain is heard through it; its own routes rest",
         {{onChain(endpoint("mic"))}, {endpoint("spk"), own(1)}, {route("mic>spk:0"), route("chain>spk:0")}},
         {"chain>spk:0"},
         {{"mic>spk:0", Rest::chained}}},
        {"a pair beyond the count and a lane beyond the lanes rest; a second route rests",
         {{endpoint("mic")}, {endpoint("spk"), own(1)},
          {route("mic>spk:0"), route("mic>spk:1"), route("mic>spk:0"), route("lane3>spk:0")}},
         {"mic>spk:0"},
         {{"mic>spk:1", Rest::pairGone}, {"mic>spk:0", Rest::doubled}, {"lane3>spk:0", Rest::laneGone}}},
        {"a group shares its members' cables: each by its own route where it has one",
         {{endpoint("a"), endpoint("b"), endpoint("c")}, {endpoint("spk"), endpoint("hdmi"), own(1)},
          {route("a>spk:0"), route("b>hdmi:0"), route("c>spk:0")}, {{"a", "b", "c"}}},
         {"a>hdmi:0", "a>spk:0", "b>hdmi:0", "b>spk:0", "c>hdmi:0", "c>spk:0"},
         {}},
        {"a member on a chain neither gives nor takes",
         {{endpoint("a"), onChain(endpoint("b"))}, {endpoint("spk"), endpoint("hdmi"), own(1)},
          {route("a>spk:0"), route("b>hdmi:0"), route("chain>hdmi:0")}, {{"a", "b"}}},
         {"a>spk:0", "chain>hdmi:0"},
         {{"b>hdmi:0", Rest::chained}}},
        {"a group member's lane carries the group",
         {{endpoint("a"), endpoint("b")}, {endpoint("spk"), own(1)}, {route("b>spk:0")}, {{"a", "b"}},
          {{"a", 0}, {"spk", 0}}},
         {"a>lane0>spk:0", "a>own:0", "b>lane0>spk:0", "b>own:0"},
         {{"b>spk:0", Rest::carriedByLane}}},
        {"two lanes the output monitors both carry the source: both are drawn, both heard",
         {{endpoint("mic")}, {endpoint("spk"), own(2)}, {route("mic>own:0"), route("lane1>spk:0", Maker::user)}, {},
          {{"mic", 1}, {"spk", 0}}},
         {"mic>lane0>spk:0", "mic>lane1>spk:0", "mic>own:0", "mic>own:1"},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto d = document(row.patch);
        EXPECT_EQ(ways(*d), row.heard);
        EXPECT_EQ(resting(*d), row.rests);
    }
}

// The lane rule's cables are derived from the cards' lanes: made as a card takes a lane, gone as it leaves,
// never doubling a route the user or another rule laid between the same ends.
TEST(RoutingLaneCables, FollowTheCardsLanes) {
    struct Row {
        const char* what;
        Patch patch;
        std::vector<std::string> routes;
    };
    const std::vector<Row> rows{
        {"a source and an output in lanes get their cables",
         {{endpoint("mic")}, {endpoint("spk"), own(2)}, {}, {}, {{"mic", 1}, {"spk", 1}}},
         {"lane1>spk:0 (lane)", "mic>own:1 (lane)"}},
        {"a source on a chain: the chain's cable, once for all its sources",
         {{onChain(endpoint("mic")), onChain(endpoint("mic2"))}, {own(1)}, {}, {}, {{"mic", 0}, {"mic2", 0}}},
         {"chain>own:0 (lane)"}},
        {"a route of the user's or a default one is the cable: no second one",
         {{endpoint("mic"), endpoint("game")}, {own(2)}, {route("mic>own:0"), route("game>own:1", Maker::user)}, {},
          {{"mic", 0}, {"game", 1}}},
         {"game>own:1 (user)", "mic>own:0"}},
        {"a lane beyond the own device's pairs gets no cable, and the card keeps its lane for later",
         {{endpoint("mic", 3)}, {endpoint("spk", 2), own(2)}, {}},
         {}},
        {"a lane's cable stays with its card while the lane is not in use",
         {{endpoint("mic", 3)}, {own(2)}, {route("mic>own:3", Maker::lane)}},
         {"mic>own:3 (lane)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto d = document(row.patch);
        EXPECT_EQ(texts(d->routes()), row.routes);
        EXPECT_EQ(Routing::laneCablesInStep(*d), std::nullopt);
        // Read again from its stored form, it is what it was.
        const PatchDocument again(d->snapshot(false));
        EXPECT_EQ(again.routes(), d->routes());
        EXPECT_EQ(again.sources(), d->sources());
        EXPECT_EQ(again.sinks(), d->sinks());
    }
}

// A stored patch plays what it played: a card in a lane whose cable is gone (cut while the card stayed)
// leaves the lane; the routes are read as they are.
TEST(RoutingLaneCables, AStoredPatchIsReadAsItPlays) {
    const PatchDocument d(config({{endpoint("mic", 0), endpoint("game"), endpoint("radio", 1)},
                                  {endpoint("spk", 1), own(2)},
                                  {route("game>own:1", Maker::lane), route("game>spk:0"), route("radio>own:1", Maker::lane),
                                   route("radio>own:1", Maker::user)}}));
    EXPECT_EQ(d.sources()[0].laneIndex, std::nullopt);
    EXPECT_EQ(d.sources()[2].laneIndex, 1);
    EXPECT_EQ(d.sinks()[0].laneIndex, std::nullopt);
    EXPECT_EQ(texts(d.routes()),
              (std::vector<std::string>{"game>own:1 (lane)", "game>spk:0", "radio>own:1 (lane)", "radio>own:1 (user)"}));
    EXPECT_EQ(Routing::plan(d).rests[2], Rest::doubled) << "the user's route plays, not the lane's beside it";
}

const RouteConfig& find(const PatchDocument& d, const std::string& cable) {
    const auto found = std::find_if(d.routes().begin(), d.routes().end(), [&](const RouteConfig& r) {
        const std::string t = text(r);
        return t.substr(0, t.find(' ')) == cable;
    });
    EXPECT_NE(found, d.routes().end()) << cable;
    return *found;
}

// Cutting a card's lane cable takes the card out of the lane, so that the cable stays cut; a group's cable
// goes for every member; a plain route goes alone.
TEST(RoutingGestures, ACutStaysCut) {
    auto owned = document({{endpoint("a"), endpoint("b"), endpoint("c")}, {endpoint("spk"), endpoint("hdmi"), own(1)},
                           {route("c>hdmi:0")}, {{"a", "b"}}, {{"a", 0}, {"b", 0}, {"spk", 0}}});
    PatchDocument& d = *owned;
    EXPECT_THAT(texts(d.routes()), ElementsAre("a>own:0 (lane)", "b>own:0 (lane)", "c>hdmi:0", "lane0>spk:0 (lane)"));

    const auto cut = Routing::cut(d, find(d, "a>own:0").id);
    EXPECT_EQ(cut.sound, Routing::Rewiring::Sound::disconnected);
    applied(d, cut);
    EXPECT_EQ(d.sources()[0].laneIndex, std::nullopt);
    EXPECT_EQ(d.sources()[1].laneIndex, std::nullopt);
    EXPECT_THAT(texts(d.routes()), ElementsAre("c>hdmi:0", "lane0>spk:0 (lane)"));

    applied(d, Routing::cut(d, find(d, "lane0>spk:0").id));
    EXPECT_EQ(d.sinks()[0].laneIndex, std::nullopt);
    applied(d, Routing::cut(d, find(d, "c>hdmi:0").id));
    EXPECT_THAT(d.routes(), IsEmpty());
    EXPECT_TRUE(Routing::cut(d, UUID::random()).empty());
}

// Drawing makes the user's cable for every member of the group not heard through a chain; drawing where a
// route stands makes it the user's; a pair no sink has makes nothing.
TEST(RoutingGestures, DrawingMakesTheUsersCable) {
    auto owned = document({{endpoint("a"), endpoint("b"), onChain(endpoint("c"))}, {endpoint("spk"), own(1)},
                           {route("a>spk:0")}, {{"a", "b", "c"}}});
    PatchDocument& d = *owned;
    const auto drawn = Routing::draw(d, {.source = "b"}, "spk", 0);
    EXPECT_EQ(drawn.sound, Routing::Rewiring::Sound::connected);
    applied(d, drawn);
    EXPECT_THAT(texts(d.routes()), ElementsAre("a>spk:0 (user)", "b>spk:0 (user)"));
    EXPECT_EQ(Routing::draw(d, {.source = "a"}, "spk", 0).sound, Routing::Rewiring::Sound::none);
    EXPECT_TRUE(Routing::draw(d, {.source = "a"}, "spk", 8).empty());
    EXPECT_TRUE(Routing::draw(d, {.pair = -1}, "spk", 0).empty());
    EXPECT_TRUE(Routing::draw(d, {}, "spk", 0).empty());
}

// An edit makes the route the user's; moved off a lane's pair, the cable takes its card out of the lane and
// the place of a rule's route at the new pair.
TEST(RoutingGestures, AnEditedRouteIsTheUsers) {
    auto owned = document({{endpoint("mic")}, {own(2)}, {route("mic>own:1")}, {}, {{"mic", 0}}});
    PatchDocument& d = *owned;
    const UUID lane = find(d, "mic>own:0").id;
    applied(d, Routing::edit(d, lane, {.gain = 0.5f}));
    EXPECT_EQ(find(d, "mic>own:0").madeBy, Maker::user);
    EXPECT_TRUE(Routing::edit(d, lane, {.gain = 0.5f}).empty());

    applied(d, Routing::edit(d, lane, {.toPair = 1}));
    EXPECT_EQ(d.sources()[0].laneIndex, std::nullopt);
    EXPECT_THAT(texts(d.routes()), ElementsAre("mic>own:1 (user)"));
    EXPECT_EQ(d.routes()[0].gain, 0.5f);
}

// A card placed in a column takes the lane under it, and no other card changes lanes: sources share lanes,
// outputs too (a second output of a lane stands past the lanes), and an output moved out of a lane onto a
// card outside them leaves that card outside; a chain moves only.
TEST(RoutingGestures, APlacedCardTakesTheLaneUnderIt) {
    auto owned = document({{endpoint("mic"), endpoint("game")}, {endpoint("spk"), endpoint("hdmi"), own(2)}, {}, {},
                           {{"mic", 0}, {"spk", 0}}});
    PatchDocument& d = *owned;
    const auto lanes = [&] {
        std::vector<std::optional<int>> result;
        for (const auto& e : d.sources()) result.push_back(e.laneIndex);
        for (const auto& e : d.sinks()) result.push_back(e.laneIndex);
        return result;
    };
    const auto cellOf = [&](const std::string& key) {
        for (const auto& [k, cell] : CardGrid::cells(d, d.cardColumns()))
            if (k == key) return cell.slot;
        return -1;
    };
    // Outputs outside the lanes stand beyond them.
    EXPECT_EQ(cellOf("output|hdmi"), 2);

    applied(d, *Routing::placeCard(d, ElementRef::source("game"), 0));
    EXPECT_EQ(lanes(), (std::vector<std::optional<int>>{0, 0, 0, std::nullopt, std::nullopt}));
    applied(d, *Routing::placeCard(d, ElementRef::source("game"), 5));
    EXPECT_EQ(lanes(), (std::vector<std::optional<int>>{0, std::nullopt, 0, std::nullopt, std::nullopt}));

    applied(d, *Routing::placeCard(d, ElementRef::output("hdmi"), 0));
    EXPECT_EQ(lanes(), (std::vector<std::optional<int>>{0, std::nullopt, 0, 0, std::nullopt}));
    EXPECT_EQ(cellOf("output|spk"), 0);
    EXPECT_EQ(cellOf("output|hdmi"), 2);
    EXPECT_THAT(texts(d.routes()), UnorderedElementsAre("lane0>spk:0 (lane)", "lane0>hdmi:0 (lane)", "mic>own:0 (lane)"));
    // Moved back, both stand and play as before.
    applied(d, *Routing::placeCard(d, ElementRef::output("hdmi"), 2));
    EXPECT_EQ(lanes(), (std::vector<std::optional<int>>{0, std::nullopt, 0, std::nullopt, std::nullopt}));

    // The speakers leave lane 0 for the column the HDMI card stands in: it makes room past the lanes and
    // does not take the lane the speakers left; moved back, the speakers are in lane 0 again and HDMI is not.
    applied(d, *Routing::placeCard(d, ElementRef::output("spk"), 2));
    EXPECT_EQ(lanes(), (std::vector<std::optional<int>>{0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(cellOf("output|spk"), 2);
    EXPECT_EQ(cellOf("output|hdmi"), 3);
    applied(d, *Routing::placeCard(d, ElementRef::output("spk"), 0));
    applied(d, *Routing::placeCard(d, ElementRef::output("spk"), 3));
    EXPECT_EQ(lanes(), (std::vector<std::optional<int>>{0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(cellOf("output|hdmi"), 2);
    applied(d, *Routing::placeCard(d, ElementRef::output("spk"), 0));
    EXPECT_EQ(lanes(), (std::vector<std::optional<int>>{0, std::nullopt, 0, std::nullopt, std::nullopt}));

    EXPECT_EQ(Routing::placeCard(d, ElementRef::source("nobody"), 0), std::nullopt);
    EXPECT_EQ(Routing::placeCard(d, ElementRef::group(kGroup), 0), std::nullopt);
}

// A source put on a chain keeps its routes (they rest), and has them back as it leaves it.
TEST(RoutingGestures, AChainLeavesTheSourcesRoutesAlone) {
    auto owned = document({{endpoint("a"), endpoint("b"), endpoint("c")}, {endpoint("spk"), own(1)},
                           {route("a>spk:0", Maker::user), route("chain>own:0")}, {{"a", "b"}}});
    PatchDocument& d = *owned;
    applied(d, Routing::setSourceChain(d, "a", kChain));
    EXPECT_EQ(d.sources()[0].chainID, kChain);
    EXPECT_EQ(d.sources()[1].chainID, kChain);
    EXPECT_EQ(d.sources()[2].chainID, std::nullopt);
    EXPECT_THAT(texts(d.routes()), ElementsAre("a>spk:0 (user)", "chain>own:0"));
    EXPECT_TRUE(Routing::setSourceChain(d, "b", kChain).empty());
    applied(d, Routing::setSourceChain(d, "b", std::nullopt));
    EXPECT_THAT(ways(d), ElementsAre("a>spk:0", "b>spk:0", "chain>own:0"));
}

// A chain added in a lane takes the lane's sources with their routes, and the new chain's own routes to where
// none of them went go: nothing heard changes.
TEST(RoutingGestures, AChainWovenIntoALaneChangesNothingHeard) {
    auto owned = document({{endpoint("mic"), endpoint("game")}, {endpoint("spk"), endpoint("hdmi"), own(1)},
                           {route("mic>hdmi:0"), route("chain>spk:0"), route("chain>hdmi:0"), route("chain>own:0"),
                            route("game>hdmi:0")},
                           {},
                           {{"mic", 0}, {"spk", 0}}});
    PatchDocument& d = *owned;
    // Before, the chain carries nothing: what the lane's microphone is heard at, the chain is heard at after.
    std::vector<std::string> expected;
    for (auto way : ways(d)) {
        if (way.starts_with("chain")) continue;
        if (way.starts_with("mic>")) way.replace(0, 3, "chain");
        expected.push_back(way);
    }
    std::sort(expected.begin(), expected.end());
    applied(d, Routing::weaveChain(d, kChain, 0));
    EXPECT_EQ(d.sources()[0].chainID, kChain);
    EXPECT_EQ(d.sources()[1].chainID, std::nullopt);
    // The new chain's own routes to the speakers and into the lane went: the microphone reached the speakers
    // only through the lane, whose cable is the chain's now, in the lane as long as a source of it is.
    EXPECT_THAT(texts(d.routes()),
                ElementsAre("chain>hdmi:0", "chain>own:0 (lane)", "game>hdmi:0", "lane0>spk:0 (lane)", "mic>hdmi:0"));
    EXPECT_EQ(ways(d), expected);
}

// A removed chain passes its routes to the sources it carried where they have none of their own; their own
// routes play again.
TEST(RoutingGestures, ARemovedChainLeavesItsSourcesWhereItWent) {
    PatchDocument d(config({{onChain(endpoint("mic"))}, {endpoint("spk"), endpoint("hdmi"), own(1)},
                            {route("mic>spk:0"), route("chain>spk:0"), route("chain>hdmi:0", Maker::user)}}));
    applied(d, Routing::removeChain(d, kChain));
    EXPECT_EQ(d.sources()[0].chainID, std::nullopt);
    EXPECT_THAT(texts(d.routes()), ElementsAre("mic>hdmi:0 (user)", "mic>spk:0"));
}

// The start's sync takes away only what lost an end; what rests stays, and an empty patch is seeded once.
TEST(RoutingGestures, TheSyncDropsOnlyLostEnds) {
    PatchDocument d(config({{onChain(endpoint("mic")), endpoint("game")}, {endpoint("spk"), own(1)},
                            {route("mic>spk:0"), route("game>spk:3"), route("gone>spk:0"), route("game>nowhere:0")}}));
    applied(d, Routing::syncRoutes(d));
    EXPECT_THAT(texts(d.routes()), ElementsAre("game>spk:3", "mic>spk:0"));

    PatchConfig fresh = config({{onChain(endpoint("mic")), endpoint("game")}, {endpoint("spk"), own(1)}, {}});
    fresh.routesMigrated = false;
    PatchDocument seeded(fresh);
    applied(seeded, Routing::syncRoutes(seeded));
    EXPECT_THAT(texts(seeded.routes()), ElementsAre("chain>own:0", "chain>spk:0", "game>own:0", "game>spk:0"));
}

}  // namespace
}  // namespace fw
