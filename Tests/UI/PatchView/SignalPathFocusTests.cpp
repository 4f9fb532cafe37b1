// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "UI/PatchView/CableList.hpp"
#include "UI/PatchView/PatchSnapshotFixture.hpp"
#include "UI/PatchView/SignalPathFocus.hpp"

namespace fw {
namespace {

using test::PatchSnapshotBuilder;

/// mic → Voice → speakers, headphones and lane 0; the player straight to the speakers; lane 0 heard
/// on the headphones; a second route of the player to the speakers' second pair; lane 3 unused.
struct Diamond {
    PatchSnapshotBuilder b;
    std::vector<Cable> cables;

    Diamond() {
        b.source("mic").source("player", PatchEndpoint::Kind::app).sink("spk").sink("phones").chain("Voice");
        b.patch.sinks[0].pairCount = 4;
        b.sourceAt("mic").chainID = b.patch.chains[0].id;
        b.chainRoute(0, "spk");
        b.chainRoute(0, "phones");
        b.chainRoute(0, b.own(), 0);
        b.sourceRoute("player", "spk");
        b.laneRoute(0, "phones");
        b.sourceRoute("player", "spk", 1);
        cables = CableList::cables(b.patch);
    }

    SignalPathFocus::Highlight hover(const std::string& port) {
        return SignalPathFocus::Highlight::of(b.patch, cables, SignalPathFocus::elementOf(b.patch, port));
    }

    /// The highlighted elements by the card part of their ports' names ("src0", "pair3").
    std::set<std::string> nodes(const SignalPathFocus::Highlight& highlight) const {
        std::set<std::string> result;
        for (const ElementRef& e : highlight.elements) result.insert(SignalPathFocus::focusNode(b.patch, e).value_or("?"));
        return result;
    }
};

TEST(SignalPathFocusTest, APortLightsThePathThroughItsCard) {
    Diamond d;
    struct Case {
        std::string port;
        std::set<std::string> cableIDs;
        std::set<std::string> nodes;
    };
    const std::vector<Case> cases{
        // A source: everything downstream, through its chain, the lane and the lane's monitor.
        {"src0.out",
         {"src0.out→ch0.in", "ch0.out→out0.in", "ch0.out→out1.in", "ch0.out→pair0.in", "pair0.out→out1.in"},
         {"src0", "ch0", "out0", "out1", "pair0"}},
        // An output: everything that reaches it, but not the other branches of its sources.
        {"out0.in", {"ch0.out→out0.in", "src1.out→out0.in", "src0.out→ch0.in"}, {"src0", "src1", "ch0", "out0"}},
        // A lane: what feeds it, then what it feeds.
        {"pair0.in", {"ch0.out→pair0.in", "src0.out→ch0.in", "pair0.out→out1.in"}, {"src0", "ch0", "pair0", "out1"}},
        // A lane nothing touches still lights its own card.
        {"pair3.in", {}, {"pair3"}},
    };
    for (const auto& c : cases) {
        const auto highlight = d.hover(c.port);
        EXPECT_EQ(highlight.cableIDs, c.cableIDs) << c.port;
        EXPECT_EQ(d.nodes(highlight), c.nodes) << c.port;
    }

    const auto lane3 = d.hover("pair3.in");
    const ElementRef mic = ElementRef::source("mic"), voice = ElementRef::chain(d.b.patch.chains[0].id);
    EXPECT_EQ(lane3.cardOpacity(ElementRef::lane(3)), 1.0);
    EXPECT_EQ(lane3.cardFocusLineWidth(ElementRef::lane(3)), 4);
    EXPECT_TRUE(lane3.cardHasFocusBorder(ElementRef::lane(3)));
    EXPECT_EQ(lane3.cardOpacity(mic), 0.24);
    EXPECT_EQ(lane3.cardFocusLineWidth(voice), 0);
    const SignalPathFocus::Highlight none;
    EXPECT_EQ(none.cardOpacity(mic), 1.0);
    EXPECT_FALSE(none.cardHasFocusBorder(voice));
    EXPECT_FALSE(none.cableIDs) << "no focus dims nothing";
}

TEST(SignalPathFocusTest, TwoRoutesBetweenTheSamePortsAreTwoPathsAndMergingKeepsTheFirst) {
    Diamond d;
    const auto player = SignalPathFocus::traversedCables(d.cables, "src1", SignalPathFocus::Direction::downstream);
    ASSERT_EQ(player.size(), 2u);
    EXPECT_EQ(player[0].id(), player[1].id());
    EXPECT_NE(player[0].routeID, player[1].routeID);

    const auto merged = SignalPathFocus::mergedCables({{d.cables[1], d.cables[0]}, {d.cables[0], d.cables[2]}});
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[1].id(), d.cables[0].id());
}

TEST(SignalPathFocusTest, HoverChangesOnlyWhenTheElementDoesAndNeverInTheMatrix) {
    Diamond d;
    HoverFocus hover;
    EXPECT_TRUE(hover.setPortHover(d.b.patch, "ch0.in", false));
    EXPECT_FALSE(hover.setPortHover(d.b.patch, "ch0.out", false)) << "the same chain";
    EXPECT_EQ(hover.selection(), ElementRef::chain(d.b.patch.chains[0].id));
    EXPECT_TRUE(hover.setPortHover(d.b.patch, std::nullopt, false));
    EXPECT_FALSE(hover.setPortHover(d.b.patch, std::nullopt, false));
    EXPECT_FALSE(hover.setPortHover(d.b.patch, "src0.out", true));
    EXPECT_FALSE(hover.selection());

    EXPECT_TRUE(hover.setPortHover(d.b.patch, "out1.in", false));
    EXPECT_EQ(hover.selection(), ElementRef::output("phones"));
    EXPECT_FALSE(SignalPathFocus::Highlight::of(d.b.patch, d.cables, hover.selection(), true).active());
    EXPECT_EQ(SignalPathFocus::elementOf(d.b.patch, "out7.in"), std::nullopt);
}

}  // namespace
}  // namespace fw
