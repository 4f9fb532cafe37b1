// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "UI/Graph/Cables/CableOverlayFixture.hpp"
#include "UI/SceneKit/GraphTesting.hpp"

namespace fw {
namespace {

using test::CableOverlayFixture;

TEST(CableOverlayModelTest, PortPointsSitOutsideTheirCards) {
    // Each card is the same rectangle, centred on (190, 260), so the results differ only by port
    // kind. Vertical flow puts inputs above the top edge at y 200 and outputs below the bottom
    // edge at y 320.
    const CardZones zones{{"ch1.in", {100, 200, 180, 120}}, {"pair0.in", {100, 200, 180, 120}},
                          {"out2.in", {100, 200, 180, 120}}, {"src0.out", {100, 200, 180, 120}}};
    // The (0, 0) anchors show that a zone overrides the anchor's position. free.in has no zone and
    // keeps its anchor as it is.
    const PortPoints anchors{{"ch1.in", {0, 0}}, {"pair0.in", {0, 0}}, {"src0.out", {0, 0}}, {"free.in", {5, 6}}};
    const auto down = CableOverlayModel::derivePortPoints(anchors, zones, true);
    EXPECT_EQ(down.at("ch1.in"), (GraphPoint{190, 184}));
    // A pair input sits 33 outside the card instead of 16: 200 - 33 = 167 here, and 100 - 33 = 67
    // in horizontal flow.
    EXPECT_EQ(down.at("pair0.in"), (GraphPoint{190, 167}));
    EXPECT_EQ(down.at("src0.out"), (GraphPoint{190, 336}));
    // The monitor comes from the zone of out2.in alone, on the card's far side; it needs no
    // anchor, unlike the input itself.
    EXPECT_EQ(down.at("out2.monitor"), (GraphPoint{190, 336}));
    EXPECT_EQ(down.at("free.in"), (GraphPoint{5, 6}));
    EXPECT_FALSE(down.contains("out2.in"));  // a zone alone publishes no port
    const auto right = CableOverlayModel::derivePortPoints(anchors, zones, false);
    EXPECT_EQ(right.at("ch1.in"), (GraphPoint{84, 260}));
    EXPECT_EQ(right.at("pair0.in"), (GraphPoint{67, 260}));
    EXPECT_EQ(right.at("out2.monitor"), (GraphPoint{296, 260}));
}

TEST(CableOverlayModelTest, GeometryIsRecomputedOnlyForWhatAChangeTouches) {
    CableOverlayFixture f;
    auto& model = f.model;
    // Reads the three counters through `routeCache()`, so each call also sees the effect of the
    // changes made just before it.
    auto revisions = [&] {
        const auto& cache = model.routeCache();
        return std::array{cache.routerRuns, cache.cutBandRevision, cache.areaRevision};
    };
    const auto start = revisions();
    // The fixture sets both inputs and size, yet each part has been computed just once by the
    // first read.
    EXPECT_EQ(start, (std::array<std::uint64_t, 3>{1, 1, 1}));

    // This copy is edited step by step and handed back whole, so each step differs from the
    // model's inputs only by its newest edit.
    auto inputs = model.inputs();
    inputs.cables[0].active = false;
    inputs.cables[1].split = true;
    inputs.focusedCableIDs = std::set<std::string>{};
    model.setInputs(inputs);
    EXPECT_EQ(revisions(), start) << "active, split and focus reuse the cache";

    inputs.cables[2].cuttable = false;
    model.setInputs(inputs);
    EXPECT_EQ(revisions(), (std::array<std::uint64_t, 3>{1, 2, 1})) << "cuttable changes the cut band only";

    model.setSize({900, 400});
    EXPECT_EQ(revisions(), (std::array<std::uint64_t, 3>{1, 2, 2})) << "size changes the area only";

    inputs.gridGap = 40;
    model.setInputs(inputs);
    EXPECT_EQ(revisions()[0], 2u) << "the gutter reroutes";

    // Hovering a cable draws it last and computes the bridges for that order, without rerouting.
    model.state().hovered = inputs.cables[0].id();
    // The hovered id is written straight into the state with no `setInputs` call. It is part of
    // the cache key, which is how the next read notices it.
    EXPECT_EQ(model.drawingOrder().back(), inputs.cables[0]);
    EXPECT_EQ(revisions()[0], 2u);
    EXPECT_EQ(model.routeCache().key->hovered, inputs.cables[0].id());
}

TEST(CableOverlayModelTest, HoveredCableIsBridgedOverTheOthers) {
    auto inputs = CableOverlayFixture::standardInputs();
    // A cable from src2 into out0 runs along the gutter line across the two cables between them.
    inputs.cables.push_back(CableOverlayFixture::makeCable("src2.out", "out0.in"));
    // The long cable runs from x 650 to x 50 and crosses the cables at x 450 and x 250. It joins
    // the one at x 50 at their common target, which is no crossing, so two bridges remain.
    CableOverlayFixture f(inputs);
    const auto& before = f.model.routeCache().bridges;
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].upper, 3);
    f.model.state().hovered = inputs.cables[1].id();
    const auto& after = f.model.routeCache().bridges;
    ASSERT_EQ(after.size(), 2u);
    // `upper` and `lower` are positions in drawing order, not in the cable list. Hovering cable 1
    // makes the order 0, 2, 3, 1, so the hovered cable is at position 3 and the long one at 2.
    EXPECT_EQ(after[1].upper, 3) << "the hovered cable comes last in drawing order";
    EXPECT_EQ(after[1].lower, 2);
}

TEST(CableOverlayModelTest, LayersFollowFocusAndMissingPorts) {
    auto inputs = CableOverlayFixture::standardInputs();
    inputs.cables.push_back(CableOverlayFixture::makeCable("src5.out", "out0.in"));
    inputs.focusedCableIDs = std::set<std::string>{inputs.cables[0].id()};
    CableOverlayFixture f(inputs);
    const auto strokes = f.model.strokes();
    // src5.out has no card, so its cable is dropped here and from the light items, and gets no
    // plugs: three cables with two ends each make the 6 plugs counted below.
    ASSERT_EQ(strokes.size(), 3u) << "a cable without a port point has no stroke";
    EXPECT_EQ(strokes[0].opacity, 1);
    EXPECT_EQ(strokes[0].stroke.focusState, true);
    EXPECT_EQ(strokes[1].opacity, CableOverlayModel::dimmedOpacity);
    EXPECT_EQ(f.model.lightItems().size(), 3u);
    EXPECT_TRUE(f.model.lightItems()[1].dimmed);
    std::size_t plugs = 0;
    for (const auto& mark : f.model.marks()) plugs += std::holds_alternative<PlugMarkPlacement>(mark.mark);
    EXPECT_EQ(plugs, 6u);

    // An empty focus set is still a focus. No cable belongs to it, so all of them dim, unlike
    // inputs that leave the focus unset.
    inputs.focusedCableIDs = std::set<std::string>{};
    f.model.setInputs(inputs);
    for (const auto& stroke : f.model.strokes()) EXPECT_EQ(stroke.opacity, CableOverlayModel::dimmedOpacity);
    for (const auto& mark : f.model.marks()) EXPECT_EQ(mark.opacity, CableOverlayModel::dimmedOpacity);
}

TEST(CableOverlayModelTest, EmptyCableListStillHasGripsAndADragPreview) {
    auto inputs = CableOverlayFixture::standardInputs();
    inputs.cables.clear();
    CableOverlayFixture f(inputs);
    EXPECT_TRUE(f.model.strokes().empty());
    EXPECT_TRUE(f.model.lightItems().empty());
    EXPECT_TRUE(f.model.marks().empty());
    const auto grips = f.model.grips();
    // The monitors come from the four output cards, one each. Grips depend on the ports and not on
    // the cables, so clearing the cables removes none.
    ASSERT_EQ(grips.size(), 13u);  // nine ports and four monitors
    EXPECT_TRUE(std::is_sorted(grips.begin(), grips.end(), [](auto& a, auto& b) { return a.port < b.port; }));

    // With no cable to lift at src0.out, the drag starts a new one, and its preview is drawn as
    // active.
    f.gestures.pressGrip("src0.out", {50, 76});
    f.gestures.moveGrip({50, 150});
    ASSERT_TRUE(f.model.dragPreview());
    EXPECT_TRUE(f.model.dragPreview()->active);
    const auto marks = f.model.marks();
    ASSERT_EQ(marks.size(), 2u);
    // The fixed plug sits 3 below the card's bottom edge at y 60, not at the port point at y 76.
    // The loose plug follows the pointer.
    EXPECT_EQ(std::get<PlugMarkPlacement>(marks[0].mark), (PlugMarkPlacement{CardConnectorEdge::bottom, std::nullopt, {50, 63}}));
    EXPECT_EQ(std::get<PlugMarkPlacement>(marks[1].mark).centre, (GraphPoint{50, 150}));
}

}  // namespace
}  // namespace fw
