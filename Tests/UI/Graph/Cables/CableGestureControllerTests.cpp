// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "UI/Graph/Cables/CableHitTests.hpp"
#include "UI/Graph/Cables/CableOverlayFixture.hpp"
#include "UI/Graph/GraphPathMeasure.hpp"
#include "UI/SceneKit/GraphTesting.hpp"

namespace fw {
namespace {

using test::CableOverlayFixture;
using Log = std::vector<std::string>;

// Drags as (port pressed, pointer path, release at its end) → what the graph pane is told.
TEST(CableGestureControllerTest, DragOutcomes) {
    // `path` holds the moves after the press. The fixture presses at the port's own point and
    // releases at the last entry, so travel is measured from the port point. An empty `expected`
    // means that no callback fires, not even a cleared hover.
    struct Case {
        const char* name;
        std::string port;
        std::vector<GraphPoint> path;
        Log expected;
    };
    // A drag starts between 9 and 10 points of travel: ch0.in sits at (450, -16), so y -7 is 9
    // points away and y -6 is 10. Starting it clears the port hover, hence the leading "hover -".
    // On release, (260, 250) is about 35 from out1.in at (250, 284), so the port takes it; (250,
    // 20) is 56 from src1.out but inside its card, so the zone does; (445, 180) is 5 from the
    // cable at x 450, and that cable decides.
    const std::vector<Case> cases{
        {"9 points of travel start nothing", "ch0.in", {{450, -7}}, {}},
        {"a free port connects to the port it is dropped on", "ch0.in", {{450, -6}, {60, 80}},
         {"hover -", "connect ch0.in src0.out"}},
        {"a port within 40 takes the drop", "src2.out", {{650, 100}, {260, 250}},
         {"hover -", "connect src2.out out1.in"}},
        {"a zone of the suiting direction takes the drop", "ch0.in", {{450, 30}, {250, 20}},
         {"hover -", "connect ch0.in src1.out"}},
        {"an output drops onto a cable: its signal goes where the cable goes", "src2.out", {{650, 100}, {445, 180}},
         {"hover -", "connect src2.out out2.in"}},
        {"an input drops onto a cable: the cable's source feeds it", "out3.in", {{650, 260}, {455, 180}},
         {"hover -", "connect ch0.out out3.in"}},
        {"a picked-up cable re-plugged elsewhere is cut, then connected", "out1.in", {{250, 270}, {440, 290}},
         {"hover -", "cut src1.out→out1.in", "connect src1.out out2.in"}},
        {"a picked-up cable put back where it came from is left as it was", "out1.in", {{250, 250}, {252, 286}},
         {"hover -"}},
        {"a picked-up cable dropped on nothing stays cut", "out0.in", {{50, 250}, {150, 200}},
         {"hover -", "cut src0.out→out0.in"}},
        {"a picked-up cable dragged from its source end keeps its target", "src0.out", {{50, 100}, {250, 290}},
         {"hover -", "cut src0.out→out0.in", "connect out0.in out1.in"}},
        {"a drag from a monitor starts a new cable without a lane cable", "out0.monitor", {{50, 400}, {250, 290}},
         {"hover -", "connect out0.monitor out1.in"}},
    };
    // Two rows are easy to misread. After src0.out is lifted, the anchor is out0.in, and a drop 6
    // points from out1.in still connects the two inputs: a direct port hit does not look at
    // direction. The press on out0.monitor leaves src0.out→out0.in alone, although that cable ends
    // at the same card.
    for (const auto& c : cases) {
        CableOverlayFixture f;
        f.drag(c.port, c.path);
        // The whole log is compared, so a stray callback or a wrong order fails too. A re-plug
        // must report the cut before the connect.
        EXPECT_EQ(f.log, c.expected) << c.name;
        EXPECT_FALSE(f.gestures.isDragging()) << c.name;
        // The lifted cable must be forgotten on release whatever the outcome, because the model
        // leaves it out of the drawn cables while it is set.
        EXPECT_FALSE(f.model.state().rewiringCable) << c.name;
    }
}

// A cable lifted off a port and let go on a card it already joins was moved nowhere: its route stays, and
// nothing is connected. Pressing ch0.out lifts ch0.out→out2.in, held at the speakers' out2.in.
TEST(CableGestureControllerTest, ALiftedCableLetGoOnACardItJoinsKeepsItsRoute) {
    // Card out2 spans y 300 to 360, with its input at y 284 and its monitor at y 376, so the first
    // three releases hit the port, the zone and the monitor of one card. (450, -16) is ch0.in, on
    // the card the cable was lifted from. The last row lifts the other end, so the cable is held
    // at ch0.out, (450, 76).
    const struct {
        const char* name;
        std::string port;
        GraphPoint release;
    } cases[] = {
        {"on the port it is held at", "ch0.out", {450, 284}},
        {"inside the card it is held at", "ch0.out", {450, 330}},
        {"on that card's monitor", "ch0.out", {450, 376}},
        {"on the other port of the card it came from", "ch0.out", {450, -16}},
        {"lifted at its target, on the port it is held at", "out2.in", {450, 76}},
    };
    for (const auto& c : cases) {
        CableOverlayFixture f;
        const GraphPoint start = f.model.portPoints().at(c.port);
        // The first move travels about 45 points, well past the drag threshold, and heads away
        // from the pressed card: down from ch0.out, up from out2.in. The cable is therefore really
        // lifted before it reaches the release point.
        f.drag(c.port, {{start.x + 20, start.y + (c.port == "ch0.out" ? 40 : -40)}, c.release});
        EXPECT_EQ(f.log, (Log{"hover -"})) << c.name;
        EXPECT_FALSE(f.gestures.isDragging()) << c.name;
    }
}

// A host that moves routes with their settings is told a re-plug as one request; a drop on nothing is
// still a cut, and a put-back still nothing.
TEST(CableGestureControllerTest, AReplugIsOneRequestWhenTheHostTakesIt) {
    // All three paths start from out1.in at (250, 284), which lifts src1.out→out1.in. The first
    // ends about 12 from out2.in, the second about 3 from where it began, and the third over empty
    // canvas.
    const std::vector<std::pair<std::vector<GraphPoint>, Log>> cases{
        {{{250, 270}, {440, 290}}, {"hover -", "replug src1.out→out1.in src1.out out2.in"}},
        {{{250, 250}, {252, 286}}, {"hover -"}},
        {{{50, 250}, {150, 200}}, {"hover -", "cut src1.out→out1.in"}},
    };
    for (const auto& [path, expected] : cases) {
        CableOverlayFixture f;
        CableOverlayCallbacks callbacks = f.callbacks();
        // Setting this callback replaces the "cut" and "connect" pair with a single entry. It
        // receives the cable as it was before the move, the port it stays held at, and the new
        // port.
        callbacks.onReplug = [&f](const Cable& cable, const std::string& anchor, const std::string& target) {
            f.log.push_back("replug " + cable.id() + " " + anchor + " " + target);
        };
        // The fixture's own controller was built without `onReplug`, so a second one is driven
        // over the same model. That is also why the press, moves and release are spelled out here:
        // `drag` would go to the fixture's controller.
        CableGestureController gestures(f.model, callbacks);
        gestures.pressGrip("out1.in", f.model.portPoints().at("out1.in"));
        for (const auto& p : path) gestures.moveGrip(p);
        gestures.releaseGrip(path.back());
        EXPECT_EQ(f.log, expected);
    }
}

// Four cables end at out0.in, at indices 0, 3, 4 and 5. The last one, index 5, cannot be cut, so
// the search passes over it and takes index 4, ch0.out→out0.in.
TEST(CableGestureControllerTest, PickingUpTakesTheLastCuttableCableAtThePort) {
    auto inputs = CableOverlayFixture::standardInputs();
    inputs.cables.push_back(CableOverlayFixture::makeCable("src1.out", "out0.in"));
    inputs.cables.push_back(CableOverlayFixture::makeCable("ch0.out", "out0.in"));
    auto fixed = CableOverlayFixture::makeCable("src2.out", "out0.in");
    fixed.cuttable = false;
    inputs.cables.push_back(fixed);
    inputs.cables.push_back(CableOverlayFixture::makeCable("pair0.out", "out1.in"));
    CableOverlayFixture f(inputs);

    f.gestures.pressGrip("out0.in", {50, 284});
    f.gestures.moveGrip({50, 250});
    ASSERT_EQ(f.model.state().rewiringCable, inputs.cables[4]);
    // The anchor is the end that stays plugged. Lifting at the target leaves the source holding
    // the cable.
    EXPECT_EQ(f.model.dragAnchor(), "ch0.out");
    EXPECT_EQ(f.model.layerCables().size(), inputs.cables.size() - 1) << "the picked-up cable is not drawn";
    f.gestures.releaseGrip({150, 200});
    EXPECT_EQ(f.log, (Log{"hover -", "cut ch0.out→out0.in"}));

    // A monitor grip picks up the lane's cable into its output.
    f.log.clear();
    // src1.out→out1.in and pair0.out→out1.in both end here, and the second is taken. pair0.out has
    // no card in this fixture and so no port point, yet its cable can still be lifted through the
    // grip.
    f.drag("out1.monitor", {{250, 400}, {150, 200}});
    EXPECT_EQ(f.log, (Log{"hover -", "cut pair0.out→out1.in"}));
}

TEST(CableGestureControllerTest, SnappingAvoidsCablesAtTheAnchor) {
    auto inputs = CableOverlayFixture::standardInputs();
    // Runs backwards from src1 into ch0's input, along y 0 between x 250 and 450.
    inputs.cables.push_back(CableOverlayFixture::makeCable("src1.out", "ch0.in", false));
    CableOverlayFixture f(inputs);
    // A reference into the model, so each later check reads the state as the latest gesture left
    // it.
    const auto& state = f.model.state();

    f.gestures.pressGrip("src2.out", {650, 76});
    // The pointer is 7 to the left of ch0.out→out2.in, which runs down x 450. The drag end is
    // moved onto the cable, so `dragTo` equals the snap point and not the pointer.
    f.gestures.moveGrip({443, 180});
    EXPECT_EQ(state.snapPoint, state.dragTo);
    ASSERT_TRUE(state.snapPoint);
    EXPECT_NEAR(state.snapPoint->x, 450, 1e-9);
    f.gestures.moveGrip({620, 80});  // near its own port's neighbour: no snapping near ports
    EXPECT_FALSE(state.snapPoint);
    f.gestures.releaseGrip({620, 80});

    // Dragging src1's cable by its target end: anchor src1.out, so its other cable is no snap target.
    f.gestures.pressGrip("out1.in", {250, 284});
    // The pointer is 5 from the added cable's run along y 0, close enough to snap. That cable also
    // starts at src1.out, the anchor, so it is passed over and `dragTo` stays at the raw pointer.
    f.gestures.moveGrip({350, 5});
    EXPECT_EQ(f.model.dragAnchor(), "src1.out");
    EXPECT_FALSE(state.snapPoint);
    EXPECT_EQ(state.dragTo, (GraphPoint{350, 5}));
    f.gestures.releaseGrip({350, 5});
}

TEST(CableGestureControllerTest, ClicksHoverAndScrolls) {
    CableOverlayFixture f;
    const auto& state = f.model.state();

    // The cable runs down x 50: 15 away hovers it, 17.5 away does not. Hovering a cable writes
    // nothing to the log while no port is hovered, so the log is still empty after the click that
    // misses.
    f.gestures.hoverHitShape({65, 180});
    EXPECT_EQ(state.hovered, "src0.out→out0.in");
    f.gestures.hoverHitShape({67.5, 180});
    EXPECT_FALSE(state.hovered) << "inside the band but farther than 16 from every sample";
    f.gestures.click({67.5, 180}, false);
    EXPECT_TRUE(f.log.empty());

    f.gestures.click({45, 180}, false);
    // The second argument picks the callback: true reports "altCut" instead of "cut". Both clicks
    // are 5 from their cable.
    f.gestures.click({255, 180}, true);
    EXPECT_EQ(f.log, (Log{"cut src0.out→out0.in", "altCut src1.out→out1.in"}));

    f.log.clear();
    f.gestures.hoverHitShape({452, 200});
    ASSERT_TRUE(f.gestures.canCatchScroll());
    // One unit of scroll is 0.01 of gain, so 3 gives 0.03. The gain goes to the hovered cable,
    // which needs a route to receive it.
    f.gestures.scroll(3);
    f.gestures.scroll(-3);
    f.gestures.hoverHitShape({250, 200});
    EXPECT_FALSE(f.gestures.canCatchScroll()) << "a cable without a route lets the canvas scroll";
    f.gestures.leaveHitShape();
    EXPECT_FALSE(f.gestures.canCatchScroll());
    EXPECT_EQ(f.log, (Log{"gain ch0.out→out2.in 0.03", "gain ch0.out→out2.in -0.03"}));

    // A non-cuttable cable is never hovered or cut.
    auto inputs = CableOverlayFixture::standardInputs();
    inputs.cables[0].cuttable = false;
    f.model.setInputs(inputs);
    f.log.clear();
    // The pointer is exactly on the cable's line, so only the `cuttable` flag can keep it from
    // being hovered or cut.
    f.gestures.hoverHitShape({50, 180});
    f.gestures.click({50, 180}, false);
    EXPECT_FALSE(state.hovered);
    EXPECT_TRUE(f.log.empty());
}

// Only changes are reported: the second entry into out0.in and the second leave add nothing.
// Hovering a cable clears the port, so the leave that follows is silent as well.
TEST(CableGestureControllerTest, PortHoverIsReportedOnChangeAndClearedByDragsAndCables) {
    CableOverlayFixture f;
    f.gestures.enterGrip("out0.in");
    f.gestures.enterGrip("out0.in");
    f.gestures.hoverHitShape({50, 200});
    f.gestures.leaveGrip();
    f.gestures.enterGrip("src1.out");
    f.gestures.leaveGrip();
    f.gestures.leaveGrip();
    f.gestures.enterGrip("ch0.in");
    // The release is 36 from ch0.in, the pressed port, and 56 from ch0.out, out of its reach. It
    // lies inside the card they share, whose output suits an input, hence "connect ch0.in
    // ch0.out".
    f.drag("ch0.in", {{450, 20}});
    // Disappearing reports a cleared hover even though the drag had already cleared it, which
    // gives the last "hover -".
    f.gestures.disappear();
    EXPECT_EQ(f.log, (Log{"hover out0.in", "hover -", "hover src1.out", "hover -", "hover ch0.in", "hover -",
                          "connect ch0.in ch0.out", "hover -"}));
}

TEST(CableHitTestsTest, NearestWinsAndTiesGoToTheEarlierCable) {
    std::vector<Cable> cables(3);
    cables[0].from = "a.out";
    cables[1].from = "b.out";
    cables[2].from = "c.out";
    for (auto& c : cables) {
        c.to = "t.in";
        c.cuttable = true;
    }
    CableHitTests::Measures routes;
    auto add = [&](const Cable& cable, double x) {
        routes.emplace(cable.id(), GraphPathMeasure(CableGeometry::roundedManhattanPath(Polyline{{x, 0}, {x, 100}})));
    };
    add(cables[0], 0);
    add(cables[1], 20);
    add(cables[2], 12);
    // The lines stand at x 0, 20 and 12. From x 11 the distances are 11, 9 and 1; from x 16, the
    // second and third are both 4 away; from x 6, the first and third are both 6 away. List order
    // breaks both ties, not position.
    EXPECT_EQ(CableHitTests::nearestCable({11, 50}, cables, routes), 2u);
    EXPECT_EQ(CableHitTests::nearestCable({16, 50}, cables, routes), 1u) << "an exact tie: the earlier cable";
    EXPECT_EQ(CableHitTests::nearestCable({6, 50}, cables, routes), 0u);

    const PortPoints points{{"a.in", {0, 0}}, {"b.in", {30, 0}}};
    // a.in is 14 away and b.in 16. The last argument leaves a port out, so b.in wins once a.in is
    // excluded. (70, 0) is exactly 40 from b.in and finds nothing: the reach stops short of 40.
    EXPECT_EQ(CableHitTests::nearestPort({14, 0}, points, ""), "a.in");
    EXPECT_EQ(CableHitTests::nearestPort({14, 0}, points, "a.in"), "b.in");
    EXPECT_EQ(CableHitTests::nearestPort({70, 0}, points, ""), std::nullopt);
    const CardZones zones{{"a.in", {0, 0, 100, 100}}, {"a.out", {0, 0, 100, 100}}};
    // With no port points only the zones can answer. a.in and a.out share one rectangle, so the
    // anchor's direction alone decides: an output gets the input, and an input gets the output. A
    // point outside the rectangle gets nothing.
    EXPECT_EQ(CableHitTests::dropTarget({50, 60}, {}, zones, "x.out"), "a.in");
    EXPECT_EQ(CableHitTests::dropTarget({50, 60}, {}, zones, "x.in"), "a.out");
    EXPECT_EQ(CableHitTests::dropTarget({50, 60}, {}, zones, "a.out"), "a.in");
    EXPECT_EQ(CableHitTests::dropTarget({150, 60}, {}, zones, "x.in"), std::nullopt);
}

}  // namespace
}  // namespace fw
