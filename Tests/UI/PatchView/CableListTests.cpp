// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/PatchView/CableList.hpp"
#include "UI/PatchView/PatchSnapshotFixture.hpp"
#include "UI/PatchView/PortRef.hpp"

namespace fw {
namespace {

using test::PatchSnapshotBuilder;

/// A cable as one readable line: ports, then the flags that are set.
std::string describe(const Cable& c) {
    std::string flags;
    for (const auto& [set, name] : {std::pair{c.active, "active"}, {c.activeL, "L"}, {c.activeR, "R"},
                                    {c.stereo, "stereo"}, {c.split, "split"}, {c.routeID.has_value(), "route"}})
        if (set) flags += std::string(" ") + name;
    return c.id() + flags;
}

std::vector<std::string> describe(const std::vector<Cable>& cables) {
    std::vector<std::string> lines;
    for (const auto& c : cables) lines.push_back(describe(c));
    return lines;
}

TEST(PortRefTest, CableLayerNamesParseByPrefixDigitsAndSuffix) {
    using K = ElementRef::Kind;
    using E = PortRef::End;
    using Key = PortRef::Key;
    const std::vector<std::pair<std::string, std::optional<Key>>> cases{
        {"src0.out", Key{K::source, 0, E::out}}, {"src07.out", Key{K::source, 7, E::out}},
        {"ch12.in", Key{K::chain, 12, E::in}},   {"out3.in", Key{K::output, 3, E::in}},
        {"pair12.in", Key{K::lane, 12, E::in}},  {"out2.monitor", Key{K::output, 2, E::monitor}},
        {"src.out", std::nullopt},               {"srcx.out", std::nullopt},
        {"src-1.out", std::nullopt},             {"src99999999999.out", std::nullopt},
        {"mix1.in", std::nullopt},               {"", std::nullopt},
        {"src0.side", std::nullopt},             {"src0", std::nullopt},
    };
    for (const auto& [key, expected] : cases) EXPECT_EQ(PortRef::parse(key), expected) << key;
    EXPECT_EQ(PortRef::out(ElementRef::lane(3)).laneKey(), "pair3.out");
    EXPECT_EQ(PortRef::nodeOf("ch1.out"), "ch1");
    EXPECT_EQ(PortRef::nodeOf("nodot"), "nodot");
}

// A port is its element, not its place: the name follows the element through a reorder, and a name
// resolves only to an element the patch holds.
TEST(PortRefTest, NamesFollowTheElementAndResolveOnlyToWhatThePatchHolds) {
    PatchSnapshotBuilder b;
    b.source("mic").source("guest").sink("spk").chain("A");
    const UUID chain = b.patch.chains[0].id;
    const PatchSnapshot& p = b.patch;
    EXPECT_EQ(p.port("src1.out"), PortRef::out(ElementRef::source("guest")));
    EXPECT_EQ(p.port("ch0.in"), PortRef::in(ElementRef::chain(chain)));
    // The own device's sink is no output card: out0 is the speakers.
    EXPECT_EQ(p.port("out0.monitor"), (PortRef{ElementRef::output("spk"), PortRef::End::monitor}));
    // A lane needs no upper bound.
    EXPECT_EQ(p.port("pair12.in"), PortRef::in(ElementRef::lane(12)));
    for (const char* none : {"src2.out", "ch1.out", "out1.in", "mix0.in"}) EXPECT_EQ(p.port(none), std::nullopt) << none;
    EXPECT_EQ(p.key(PortRef::out(ElementRef::source("guest"))), "src1.out");
    EXPECT_EQ(p.key(PortRef::in(ElementRef::output(p.ownUID()))), std::nullopt);
    EXPECT_EQ(p.key(PortRef::out(ElementRef::group(chain))), std::nullopt);

    std::swap(b.patch.sources[0], b.patch.sources[1]);
    EXPECT_EQ(p.key(PortRef::out(ElementRef::source("guest"))), "src0.out");
    EXPECT_TRUE(CableList::cables(PatchSnapshotBuilder().patch).empty());
}

// A patch of every kind of cable, compared whole while it runs and while it is stopped.
TEST(CableListTest, RoutesBecomeCablesWithTheirSignalFlags) {
    PatchSnapshotBuilder b;
    b.source("mic").device("mic", 1);                       // src0: a mono microphone
    b.source("player", PatchEndpoint::Kind::app);           // src1: a program
    b.source("gone");                                       // src2: a device that is not there
    b.source("guest").device("guest", 2);                   // src3: unplugged
    b.sink("spk").sink("phones");                           // out0, out1 (the own sink first)
    b.chain("Voice").chain("Empty");                        // ch0 fed by mic, ch1 fed by nobody
    b.sourceAt("mic").chainID = b.patch.chains[0].id;
    b.sourceAt("guest").chainID = b.patch.chains[0].id;
    b.sourceAt("guest").connected = false;
    b.sourceAt("player").gainR = 0;                          // left only: drawn split
    b.chainRoute(0, "spk");
    b.chainRoute(1, "phones");
    b.sourceRoute("player", "spk").fromChannel = "left";
    b.sourceRoute("player", "phones").muted = true;          // a muted route still shows signal
    b.sourceRoute("gone", b.own(), 1);
    b.sourceRoute("guest", "spk");
    b.chainRoute(0, b.own(), 0);
    b.laneRoute(0, "phones");
    b.sourceRoute("player", "elsewhere");                    // no card: no cable
    b.laneRoute(1, b.own());                                 // a lane heard on the own device: none
    b.route(std::nullopt, UUID::random(), std::nullopt, "spk").fromSource = "mic";  // chain gone: the source's
    b.patch.fedPairs = {0};

    b.patch.running = true;
    EXPECT_EQ(describe(CableList::cables(b.patch)),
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
    for (const auto& c : CableList::cables(b.patch))
        EXPECT_FALSE(c.active || c.activeL || c.activeR) << c.id() << " while stopped";
    EXPECT_EQ(CableList::cables(b.patch).size(), 10u) << "the cables stay";

    // A muted lane, or one nothing feeds, darkens its monitor; a gain at 0.001 darkens a route.
    b.patch.running = true;
    b.patch.mutedPairs = {0};
    EXPECT_FALSE(CableList::cables(b.patch)[8].active);
    b.patch.mutedPairs.clear();
    b.patch.routes[0].gain = 0.001f;
    EXPECT_FALSE(CableList::cables(b.patch)[1].active);
}

// What is drawn is heard: an output in a lane hears its lane's sources through the lane, and their cables
// straight to it are drawn resting; a source on a chain shows its cable into the chain, and its own routes
// are not drawn while they rest.
TEST(CableListTest, OnlyWhatPlaysIsDrawnPlaying) {
    PatchSnapshotBuilder b;
    b.source("mic").source("game", PatchEndpoint::Kind::app).source("guest");
    b.sink("hdmi").sink("spk");
    b.chain("Voice");
    b.sourceAt("mic").laneIndex = 0;
    b.sourceAt("game").laneIndex = 0;
    b.sourceAt("guest").chainID = b.patch.chains[0].id;
    b.patch.sinks[1].laneIndex = 0;
    b.sourceRoute("mic", b.own()).madeBy = RouteConfig::Maker::lane;
    b.sourceRoute("game", b.own()).madeBy = RouteConfig::Maker::lane;
    b.laneRoute(0, "hdmi").madeBy = RouteConfig::Maker::lane;
    b.sourceRoute("mic", "hdmi");
    b.sourceRoute("game", "hdmi").madeBy = RouteConfig::Maker::user;
    b.sourceRoute("game", "spk");
    b.sourceRoute("guest", "spk");
    b.chainRoute(0, "spk");
    b.patch.fedPairs = {0};
    b.patch.running = true;
    b.planned();
    EXPECT_EQ(describe(CableList::cables(b.patch)),
              (std::vector<std::string>{
                  "src2.out→ch0.in active L R stereo",
                  "src0.out→pair0.in active L R stereo route",
                  "src1.out→pair0.in active L R stereo route",
                  "pair0.out→out0.in active L R stereo route",
                  "src0.out→out0.in stereo route",
                  "src1.out→out0.in stereo route",
                  "src1.out→out1.in active L R stereo route",
                  "ch0.out→out1.in active L R stereo route",
              }));
}

TEST(CableListTest, ChannelChoicesSplitTheCable) {
    struct Case {
        std::string fromChannel;
        float gainL, gainR;
        std::string expected;
    };
    for (const auto& c : {Case{"both", 1, 1, "src0.out→out0.in active L R stereo route"},
                          Case{"left", 1, 1, "src0.out→out0.in active L stereo split route"},
                          Case{"right", 1, 1, "src0.out→out0.in active R stereo split route"},
                          Case{"both", 0, 1, "src0.out→out0.in active R stereo split route"}}) {
        PatchSnapshotBuilder b;
        b.source("synth").device("synth", 2).sink("spk");
        b.sourceAt("synth").gainL = c.gainL;
        b.sourceAt("synth").gainR = c.gainR;
        b.sourceRoute("synth", "spk").fromChannel = c.fromChannel;
        b.patch.running = true;
        EXPECT_EQ(describe(CableList::cables(b.patch).at(0)), c.expected) << c.fromChannel << " " << c.gainL;
    }
}

// Two states of a source drawn alike give the same cables; a gain moving into, out of or onto the
// silence threshold, or any other value, may change them.
TEST(CableListTest, SourceStatesDrawnAlikeGiveTheSameCables) {
    struct Case {
        float gainL, gainR;
        bool muted;
        bool alike;
    };
    for (const auto& c : {Case{0.5f, 0.9f, false, true}, Case{0.002f, 1.5f, false, true}, Case{0, 0.9f, false, false},
                          Case{0.9f, 0.0005f, false, false}, Case{0.001f, 0.9f, false, false},
                          Case{0.9f, 0.9f, true, false}}) {
        PatchSnapshotBuilder b;
        b.source("synth").device("synth", 2).sink("spk");
        b.sourceRoute("synth", "spk");
        b.patch.running = true;
        const PatchSnapshot before = b.patch;
        b.sourceAt("synth").gainL = c.gainL;
        b.sourceAt("synth").gainR = c.gainR;
        b.sourceAt("synth").muted = c.muted;
        const std::string what = fmt::format("{} {} {}", c.gainL, c.gainR, c.muted);
        EXPECT_EQ(CableList::drawnAlike(before.sources[0], b.patch.sources[0]), c.alike) << what;
        if (c.alike) {
            EXPECT_EQ(CableList::cables(before), CableList::cables(b.patch)) << what;
        }
    }
}

TEST(CableListTest, LevelsAndLabels) {
    PatchSnapshotBuilder b;
    b.source("mic").source("guest").source("off").sink("spk").sink("phones", "Kopfhörer").chain("A").chain("B");
    b.sourceAt("mic").chainID = b.sourceAt("guest").chainID = b.patch.chains[0].id;
    b.sourceAt("guest").enabled = false;  // counts: only plugged-in matters
    b.sourceAt("off").chainID = b.patch.chains[0].id;
    b.sourceAt("off").connected = false;
    LevelModel levels;
    const float loud = LevelModel::snap(0.5f), quiet = LevelModel::snap(0.1f);
    levels.update({{"mic", {quiet, quiet}}, {"guest", {0, loud}}, {"off", {1, 1}}}, {}, 0,
                  {{b.own(), {0, quiet, loud, 0, quiet, loud}}}, {});
    const std::vector<std::pair<std::string, float>> cases{
        {"src0.out", quiet}, {"src1.out", loud}, {"src5.out", 0}, {"ch0.out", loud}, {"ch1.out", 0},
        {"pair0.out", quiet}, {"pair1.out", loud}, {"pair2.out", loud}, {"pair3.out", 0}, {"out0.in", 0}};
    for (const auto& [port, level] : cases) EXPECT_EQ(CableList::cableLevel(b.patch, levels, port), level) << port;

    EXPECT_EQ(CableList::portLabels(b.patch),
              (CableList::PortLabels{{"ch0.in", "A"}, {"ch1.in", "B"}, {"pair0.in", "Kanal 1 & 2"},
                                          {"pair1.in", "Kanal 3 & 4"}, {"out1.in", "Kopfhörer"}}));
}

}  // namespace
}  // namespace fw
