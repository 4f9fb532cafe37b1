// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/Graph/Pane/GraphCableList.hpp"
#include "UI/Graph/Pane/GraphPort.hpp"
#include "UI/Graph/Pane/GraphPatchFixture.hpp"

namespace fw {
namespace {

using test::GraphPatchBuilder;

/// A cable as one readable line: ports, then the flags that are set.
std::string describe(const Cable& c) {
    // Flags are added in a fixed order, so equal cables give equal lines and a failed comparison
    // shows which flag differs.
    std::string flags;
    for (const auto& [set, name] : {std::pair{c.active, "active"}, {c.activeL, "L"}, {c.activeR, "R"},
                                    {c.stereo, "stereo"}, {c.split, "split"}, {c.routeID.has_value(), "route"}})
        if (set) flags += std::string(" ") + name;
    return c.id() + flags;
}

// Keeps the order of the cables, so comparing the result checks their sequence as well as their
// content.
std::vector<std::string> describe(const std::vector<Cable>& cables) {
    std::vector<std::string> lines;
    for (const auto& c : cables) lines.push_back(describe(c));
    return lines;
}

TEST(GraphPortTest, IdsParseByPrefixDigitsAndSuffix) {
    using K = GraphPort::Kind;
    using E = GraphPort::End;
    // The number must be plain digits that fit the index: leading zeros are accepted (07 is 7),
    // while a missing number, a minus sign or eleven nines give nothing. An unknown suffix still
    // parses, as End::other, but an unknown prefix does not.
    const std::vector<std::pair<std::string, std::optional<GraphPort>>> cases{
        {"src0.out", GraphPort{K::source, 0, E::out}}, {"src07.out", GraphPort{K::source, 7, E::out}},
        {"ch12.in", GraphPort{K::chain, 12, E::in}},   {"out3.in", GraphPort{K::output, 3, E::in}},
        {"pair12.in", GraphPort{K::lane, 12, E::in}},  {"out2.monitor", GraphPort{K::output, 2, E::other}},
        {"src.out", std::nullopt},                     {"srcx.out", std::nullopt},
        {"src-1.out", std::nullopt},                   {"src99999999999.out", std::nullopt},
        {"mix1.in", std::nullopt},                     {"", std::nullopt},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(GraphPort::parse(id), expected) << id;
    EXPECT_EQ(GraphPort::laneOut(3).id(), "pair3.out");
    // The node is the part before the dot; an id without a dot comes back whole.
    EXPECT_EQ(GraphPort::nodeOf("ch1.out"), "ch1");
    EXPECT_EQ(GraphPort::nodeOf("nodot"), "nodot");
}

TEST(GraphCableListTest, ParsersCheckTheirRange) {
    GraphPatchBuilder b;
    b.source("mic").sink("spk").chain("A");
    const GraphPatch& p = b.patch;
    EXPECT_EQ(GraphCableList::sourceIndex(p, "src0.out"), 0);
    // There is one source, so index 1 is well formed but out of range.
    EXPECT_EQ(GraphCableList::sourceIndex(p, "src1.out"), std::nullopt);
    EXPECT_EQ(GraphCableList::chainIndex(p, "ch0.out"), 0);
    EXPECT_EQ(GraphCableList::chainIndex(p, "src0.out"), std::nullopt);
    // The own device's sink is no output card.
    EXPECT_EQ(GraphCableList::outputIndex(p, "out0.in"), 0);
    EXPECT_EQ(GraphCableList::outputIndex(p, "out1.in"), std::nullopt);
    // A lane needs no upper bound.
    EXPECT_EQ(GraphCableList::pairIndex("pair12.in"), 12);
    EXPECT_TRUE(GraphCableList::cables(GraphPatchBuilder().patch).empty());
}

// A patch of every kind of cable, compared whole while it runs and while it is stopped.
TEST(GraphCableListTest, RoutesBecomeCablesWithTheirSignalFlags) {
    GraphPatchBuilder b;
    b.source("mic").device("mic", 1);                       // src0: a mono microphone
    b.source("player", PatchEndpoint::Kind::app);           // src1: a program
    b.source("gone");                                       // src2: a device that is not there
    b.source("guest").device("guest", 2);                   // src3: unplugged
    b.sink("spk").sink("phones");                           // out0, out1 (the own sink first)
    b.chain("Voice").chain("Empty");                        // ch0 fed by mic, ch1 fed by nobody
    // Uses the id the builder gave the chain, so the chain has to be added before any source is
    // assigned to it.
    b.sourceAt("mic").chainID = b.patch.chains[0].id;
    b.sourceAt("guest").chainID = b.patch.chains[0].id;
    // An unplugged source loses its cable into the chain, although chainID is set, but its own
    // route below keeps an unlit one.
    b.sourceAt("guest").connected = false;
    b.sourceAt("player").gainR = 0;                          // left only: drawn split
    b.chainRoute(0, "spk");
    // The chain has no source, so this cable is drawn without any signal flag.
    b.chainRoute(1, "phones");
    b.sourceRoute("player", "spk").fromChannel = "left";
    b.sourceRoute("player", "phones").muted = true;          // a muted route still shows signal
    // The own device has no output card; a route to it ends at a lane, here pair1.in.
    b.sourceRoute("gone", b.own(), 1);
    b.sourceRoute("guest", "spk");
    b.chainRoute(0, b.own(), 0);
    b.laneRoute(0, "phones");
    b.sourceRoute("player", "elsewhere");                    // no card: no cable
    b.laneRoute(1, b.own());                                 // a lane heard on the own device: none
    b.route(std::nullopt, UUID::random(), std::nullopt, "spk").fromSource = "mic";  // chain gone: the source's
    // Marks lane 0 as carrying signal, which its monitor cable to the phones needs to light up.
    b.patch.fedPairs = {0};

    b.patch.running = true;
    // Cables from sources into chains come first, then the routes in the order they were added.
    // Eleven routes minus the two without a cable, plus one chain feed, make ten.
    EXPECT_EQ(describe(GraphCableList::cables(b.patch)),
              (std::vector<std::string>{
                  "src0.out→ch0.in active L R",
                  "ch0.out→out0.in active L R stereo route",
                  "ch1.out→out1.in stereo route",
                  "src1.out→out0.in active L stereo split route",
                  "src1.out→out1.in active L stereo split route",
                  "src2.out→pair1.in active L R stereo route",
                  "src3.out→out0.in stereo route",
                  "ch0.out→pair0.in active L R stereo route",
                  "pair0.out→out1.in active L R stereo route",
                  "src0.out→out0.in active L R route",
              }));

    b.patch.running = false;
    for (const auto& c : GraphCableList::cables(b.patch))
        EXPECT_FALSE(c.active || c.activeL || c.activeR) << c.id() << " while stopped";
    EXPECT_EQ(GraphCableList::cables(b.patch).size(), 10u) << "the cables stay";

    // A muted lane, or one nothing feeds, darkens its monitor; a gain at 0.001 darkens a route.
    b.patch.running = true;
    // Index 8 is the monitor of lane 0, pair0.out→out1.in.
    b.patch.mutedPairs = {0};
    EXPECT_FALSE(GraphCableList::cables(b.patch)[8].active);
    b.patch.mutedPairs.clear();
    // The chain feed takes index 0, so routes[0] is the cable at index 1.
    b.patch.routes[0].gain = 0.001f;
    EXPECT_FALSE(GraphCableList::cables(b.patch)[1].active);
}

TEST(GraphCableListTest, ChannelChoicesSplitTheCable) {
    struct Case {
        std::string fromChannel;
        float gainL, gainR;
        std::string expected;
    };
    // Choosing one channel and turning the other's gain to 0 have the same effect: only the
    // channel that passes is lit, and the cable is drawn split. The stereo flag stays, since the
    // device still has two channels.
    for (const auto& c : {Case{"both", 1, 1, "src0.out→out0.in active L R stereo route"},
                          Case{"left", 1, 1, "src0.out→out0.in active L stereo split route"},
                          Case{"right", 1, 1, "src0.out→out0.in active R stereo split route"},
                          Case{"both", 0, 1, "src0.out→out0.in active R stereo split route"}}) {
        GraphPatchBuilder b;
        b.source("synth").device("synth", 2).sink("spk");
        b.sourceAt("synth").gainL = c.gainL;
        b.sourceAt("synth").gainR = c.gainR;
        b.sourceRoute("synth", "spk").fromChannel = c.fromChannel;
        b.patch.running = true;
        EXPECT_EQ(describe(GraphCableList::cables(b.patch).at(0)), c.expected) << c.fromChannel << " " << c.gainL;
    }
}

TEST(GraphCableListTest, LevelsAndLabels) {
    GraphPatchBuilder b;
    b.source("mic").source("guest").source("off").sink("spk").sink("phones", "Kopfhörer").chain("A").chain("B");
    b.sourceAt("mic").chainID = b.sourceAt("guest").chainID = b.patch.chains[0].id;
    b.sourceAt("guest").enabled = false;  // counts: only plugged-in matters
    // Unplugged, this source must not count for the chain; its level of 1 would otherwise outdo
    // the others.
    b.sourceAt("off").chainID = b.patch.chains[0].id;
    b.sourceAt("off").connected = false;
    LevelModel levels;
    // Levels are compared exactly below, so the inputs are snapped first and the same values are
    // expected back.
    const float loud = LevelModel::snap(0.5f), quiet = LevelModel::snap(0.1f);
    // A port shows the louder of its channels, and a chain the loudest of its plugged-in sources:
    // ch0 gets loud from guest's right channel. The own device's six channels form pairs (0,
    // quiet), (loud, 0) and (quiet, loud), so pair3 has none and reads 0.
    levels.update({{"mic", {quiet, quiet}}, {"guest", {0, loud}}, {"off", {1, 1}}}, {}, 0,
                  {{b.own(), {0, quiet, loud, 0, quiet, loud}}}, {});
    const std::vector<std::pair<std::string, float>> cases{
        {"src0.out", quiet}, {"src1.out", loud}, {"src5.out", 0}, {"ch0.out", loud}, {"ch1.out", 0},
        {"pair0.out", quiet}, {"pair1.out", loud}, {"pair2.out", loud}, {"pair3.out", 0}, {"out0.in", 0}};
    for (const auto& [port, level] : cases) EXPECT_EQ(GraphCableList::cableLevel(b.patch, levels, port), level) << port;

    // Comparing the whole map also proves what has no label: source ports, and out0.in, whose sink
    // was added without a name. Lane labels count channels from 1, so pair1 is 3 & 4.
    EXPECT_EQ(GraphCableList::portLabels(b.patch),
              (GraphCableList::PortLabels{{"ch0.in", "A"}, {"ch1.in", "B"}, {"pair0.in", "Kanal 1 & 2"},
                                          {"pair1.in", "Kanal 3 & 4"}, {"out1.in", "Kopfhörer"}}));
}

}  // namespace
}  // namespace fw
