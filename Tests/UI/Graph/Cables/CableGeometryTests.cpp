// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "UI/Graph/Cables/CableGeometry.hpp"
#include "UI/Graph/Cables/CableOverlayFixture.hpp"
#include "UI/Graph/Cables/CableOverlayModel.hpp"
#include "UI/PatchView/PortId.hpp"
#include "UI/SceneKit/GraphTesting.hpp"

namespace fw {
namespace {

using Points = std::vector<GraphPoint>;
using Kind = GraphPath::Kind;

using test::cable;

// Holds what a CableGeometry is built from. geometry() makes a new one from the current members,
// so a test can change the flow or the cables and ask again; a geometry that is kept should be
// taken after those changes. The spacing is fixed at 32, and half of it, 16, is the distance from
// the port at which routed lines bend in the tests below.
struct Layer {
    std::vector<Cable> cables;
    GraphFlowDirection flow = GraphFlowDirection::down;
    std::set<int> fedPairs;
    CableGeometry geometry() const { return CableGeometry(cables, flow, 32, fedPairs); }
};

TEST(PortIdTest, IndicesAndNames) {
    // A pair index needs the right prefix and digits after it. The id without digits, the source
    // port and the number too large for an int all give no value and no error. Leading zeros are
    // accepted, so "src07.out" is 7.
    EXPECT_EQ(PortId::pairIndex("pair12.in"), 12);
    EXPECT_EQ(PortId::pairIndex("pair.in"), std::nullopt);
    EXPECT_EQ(PortId::pairIndex("src1.out"), std::nullopt);
    EXPECT_EQ(PortId::pairIndex("pair99999999999.in"), std::nullopt);
    EXPECT_EQ(PortId::index("src07.out", PortId::source), 7);
    EXPECT_EQ(PortId::cableID("src0.out", "ch1.in"), "src0.out→ch1.in");
    EXPECT_EQ(PortId::monitorOf("out2.in"), "out2.monitor");
    EXPECT_EQ(PortId::monitoredInput("out2.monitor"), "out2.in");
    EXPECT_EQ(PortId::laneInputOf("pair3.out"), "pair3.in");
}

// Inputs take the side the flow comes from and outputs the side it leaves by, so turning the flow
// from down to right turns top into leading and bottom into trailing. A lane's output is the
// exception: it shares the edge of the lane's input.
TEST(CableGeometryTest, ConnectorEdgesAndGrips) {
    Layer vertical, horizontal;
    horizontal.flow = GraphFlowDirection::right;
    struct Case {
        const char* port;
        CardConnectorEdge down, right;
        // The rectangles lie in a 64 by 64 field. An input's grip leaves out the first 16 along
        // the flow and an output's the last 16; lane and monitor ports get a centred square, 6 +
        // 52 + 6 = 64.
        CablePortGrip gripDown, gripRight;
    };
    const std::vector<Case> cases{
        {"out0.in", CardConnectorEdge::top, CardConnectorEdge::leading, {false, {0, 16, 64, 48}}, {false, {16, 0, 48, 64}}},
        {"src0.out", CardConnectorEdge::bottom, CardConnectorEdge::trailing, {false, {0, 0, 64, 48}}, {false, {0, 0, 48, 64}}},
        {"pair1.in", CardConnectorEdge::top, CardConnectorEdge::leading, {true, {6, 6, 52, 52}}, {true, {6, 6, 52, 52}}},
        {"pair1.out", CardConnectorEdge::top, CardConnectorEdge::leading, {true, {6, 6, 52, 52}}, {true, {6, 6, 52, 52}}},
        {"out3.monitor", CardConnectorEdge::bottom, CardConnectorEdge::trailing, {true, {6, 6, 52, 52}}, {true, {6, 6, 52, 52}}},
    };
    for (const auto& c : cases) {
        // The port name is added to each message because the same four checks run for five ports.
        EXPECT_EQ(vertical.geometry().connectorEdge(c.port), c.down) << c.port;
        EXPECT_EQ(horizontal.geometry().connectorEdge(c.port), c.right) << c.port;
        EXPECT_EQ(vertical.geometry().portGrip(c.port), c.gripDown) << c.port;
        EXPECT_EQ(horizontal.geometry().portGrip(c.port), c.gripRight) << c.port;
    }
}

TEST(CableGeometryTest, EndpointsAndPlugs) {
    Layer layer;
    const Cable lane = cable("pair2.out", "out0.in");
    const Cable route = cable("src0.out", "out0.in", false);
    layer.cables = {lane, route};
    // The output card spans 300 to 380, and its input point lies 16 above it, at 284.
    const PortPoints points{{"pair2.out", {40, 100}}, {"out0.in", {160, 284}}, {"src0.out", {160, 20}}};
    const CardZones zones{{"out0.in", {100, 300, 120, 80}}};
    const auto geometry = layer.geometry();

    // A lane feeds its output from behind.
    const auto laneEnds = geometry.endpoints(lane, points, zones);
    // Stops the test when there are no endpoints, since the optional is dereferenced next.
    ASSERT_TRUE(laneEnds);
    // Not the port point at 284 but its mirror image on the far side of the card: 380 + 16 = 396.
    EXPECT_EQ(laneEnds->second, (GraphPoint{160, 396}));
    const auto laneMarks = geometry.cablePlugs(lane, laneEnds->first, laneEnds->second, zones);
    ASSERT_EQ(laneMarks.size(), 2u);
    // Marks sit 13 from the cable's end towards the card: 100 + 13 = 113 here, and 396 − 13 = 383
    // at the output. The ring is alert because no cable in this layer feeds lane 2. std::get
    // throws if the mark is of the other kind, which fails the test as well.
    EXPECT_EQ(std::get<LanePlugMarkPlacement>(laneMarks[0]), (LanePlugMarkPlacement{CableColor::alert, {40, 113}}));
    EXPECT_EQ(std::get<PlugMarkPlacement>(laneMarks[1]),
              (PlugMarkPlacement{CardConnectorEdge::bottom, CableColor::run, {160, 383}}));

    // An inactive cable's plugs show red LEDs; the input plug sits 13 inside the port, edge top.
    const auto ends = geometry.endpoints(route, points, zones);
    const auto marks = geometry.cablePlugs(route, ends->first, ends->second, zones);
    ASSERT_EQ(marks.size(), 2u);
    // The same 13 seen from the source: 20 − 13 = 7.
    EXPECT_EQ(std::get<PlugMarkPlacement>(marks[0]), (PlugMarkPlacement{CardConnectorEdge::bottom, CableColor::alert, {160, 7}}));
    EXPECT_EQ(std::get<PlugMarkPlacement>(marks[1]), (PlugMarkPlacement{CardConnectorEdge::top, CableColor::alert, {160, 297}}));

    // The source has no port point, so there are no endpoints, and a caller has to check before
    // using them.
    EXPECT_FALSE(geometry.endpoints(cable("src9.out", "out0.in"), points, zones));
    const auto lines = geometry.routedLines(points, zones);
    EXPECT_TRUE(lines.contains(route.id()));
    EXPECT_FALSE(lines.contains("src9.out→out0.in"));
}

// A lane counts as fed when its index is in fedPairs or when an active cable of the layer runs
// into it. The cable whose plug is asked for may itself be idle, as both of the first two are.
TEST(CableGeometryTest, LaneJackRingsShowWhetherTheLaneIsFed) {
    Layer layer;
    layer.cables = {cable("src0.out", "pair1.in", false), cable("src1.out", "pair2.in", false),
                    cable("ch0.out", "pair2.in", true)};
    layer.fedPairs = {1};
    const auto geometry = layer.geometry();
    // Only the ring's colour is read, so the position passed in does not matter.
    auto ring = [&](const Cable& c) { return std::get<LanePlugMarkPlacement>(geometry.monitorFreePlugs(c, {0, 0})).ringColor; };
    EXPECT_EQ(ring(layer.cables[0]), CableColor::run);  // the lane is fed
    EXPECT_EQ(ring(layer.cables[1]), CableColor::run);  // another cable into it is active
    // Lane 3 is neither in fedPairs nor the target of a cable in the layer. The cable asked about
    // is not part of the layer, so it does not count as a feed itself.
    EXPECT_EQ(ring(cable("src0.out", "pair3.in")), CableColor::alert);
}

TEST(CableGeometryTest, PassThroughExitsOnlyInVerticalFlow) {
    Layer layer;
    const Cable intoLane = cable("src0.out", "pair0.in");
    // The output card stands in the lane's column under two ids; it gives one exit.
    const CardZones zones{{"out0.in", {100, 200, 120, 80}}, {"out0.monitor", {100, 200, 120, 80}}, {"pair0.in", {100, 400, 120, 60}}};
    // The cable runs down x = 160, inside the card's width of 100 to 220. The card ends at 280,
    // and the exit is marked 9 below it, at 289.
    EXPECT_EQ(layer.geometry().passThroughExits(intoLane, {160, 100}, {160, 367}, zones), (Points{{160, 289}}));
    // The same path and cards, but a cable that ends at an output and not at a lane gets no exits.
    EXPECT_TRUE(layer.geometry().passThroughExits(cable("src0.out", "out1.in"), {160, 100}, {160, 367}, zones).empty());
    layer.flow = GraphFlowDirection::right;
    EXPECT_TRUE(layer.geometry().passThroughExits(intoLane, {160, 100}, {160, 367}, zones).empty());
}

// A cable into a lane goes round a chain card standing across its way instead of running behind it
// into the chain's input, which would draw a feed of the chain that the patch does not have; a chain's own
// cable into the lane, and the output card below, are drawn as before.
TEST(CableGeometryTest, ACableIntoALaneNeverRunsThroughAChainItDoesNotFeed) {
    // Rows 36 apart as the graph lays them out. Column 0: src0, ch0, out0 and lane 0's foot; column 1:
    // src1 and ch1.
    CardZones zones{{"out0.in", {100, 232, 120, 80}}, {"pair0.in", {100, 420, 120, 40}}};
    for (const auto& [id, x] : {std::pair{"src0.out", 100.0}, {"src1.out", 256.0}}) zones[id] = {x, 0, 120, 80};
    // An input and an output of a chain share one card, so both ids get the same rectangle. Cards
    // are 120 wide in columns at 100 and 256, which leaves a gap from 220 to 256 between them.
    for (const auto& [node, x] : {std::pair{"ch0", 100.0}, {"ch1", 256.0}})
        for (const char* end : {".in", ".out"}) zones[std::string(node) + end] = {x, 116, 120, 80};
    PortPoints anchors;
    for (const auto& [id, zone] : zones) anchors[id] = {zone.x, zone.y};
    // Turns the cards' corners into port points: src0's card at (100, 0) gives (160, 96), its
    // middle and 16 below its lower edge.
    const PortPoints points = CableOverlayModel::derivePortPoints(anchors, zones, true);

    const std::vector cables{cable("src0.out", "pair0.in"), cable("src1.out", "pair0.in"), cable("ch0.out", "pair0.in")};
    const std::set<int> fed;
    // Half of 36 sets the detour expected below: it leaves the source row at 80 + 18 = 98, goes
    // down the middle of the gap at 220 + 18 = 238, and returns to its column at 232 − 18 = 214,
    // above the output card.
    const CableGeometry geometry(cables, GraphFlowDirection::down, 36, fed);
    const CableLines lines = geometry.routedLines(points, zones);
    // Whether a polyline comes within a point of a point, or runs through the inside of a rectangle.
    const auto span = [](GraphPoint a, GraphPoint b) {
        // A segment as the rectangle it spans. For the upright and level runs of a routed line
        // this is the segment itself; a slanted one would be judged by its bounding box, which is
        // stricter.
        return GraphRect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x), std::abs(a.y - b.y)};
    };
    const auto touches = [&](const Polyline& line, GraphPoint p) {
        for (std::size_t i = 1; i < line.size(); ++i)
            if (span(line[i - 1], line[i]).insetBy(-1, -1).contains(p)) return true;
        return false;
    };
    const auto crosses = [&](const Polyline& line, const GraphRect& card) {
        // The card is shrunk by one, so a line that merely follows its edge is not taken for one
        // running through it.
        for (std::size_t i = 1; i < line.size(); ++i)
            if (span(line[i - 1], line[i]).intersects(card.insetBy(1, 1))) return true;
        return false;
    };
    // The third cable is left out because it starts at a chain's own output and so has to touch
    // that card.
    for (const Cable& c : {cables[0], cables[1]}) {
        const Polyline& line = lines.at(c.id());
        for (const char* chain : {"ch0", "ch1"}) {
            EXPECT_FALSE(touches(line, points.at(std::string(chain) + ".in"))) << c.id() << " " << chain;
            EXPECT_FALSE(crosses(line, zones.at(std::string(chain) + ".in"))) << c.id() << " " << chain;
        }
        // The detour must not move the ends: the line still begins and finishes at the cable's
        // ports.
        EXPECT_EQ(line.front(), points.at(c.from)) << c.id();
        EXPECT_EQ(line.back(), points.at(c.to)) << c.id();
    }
    // Out of its port, round the chain through the gap beside it, and on down its own column.
    EXPECT_EQ(lines.at(cables[0].id()),
              (Points{{160, 96}, {160, 98}, {238, 98}, {238, 214}, {160, 214}, {160, 387}}));
    const GraphPoint p1 = points.at("src0.out"), p2 = points.at("pair0.in");
    // The detour goes round the chain but still passes behind the output card, which ends at 232 +
    // 80 = 312; the exit is again 9 below, at 321.
    EXPECT_EQ(geometry.passThroughExits(cables[0], p1, p2, zones), (Points{{160, 321}}));
    // The chain's own cable stays a straight line of two points, although the output card stands
    // in its way too.
    EXPECT_EQ(lines.at(cables[2].id()), (Points{points.at("ch0.out"), p2}));
}

TEST(CableGeometryTest, RoundedCornersAndOffsetLines) {
    // The auto return type hands back a copy of the elements, which is needed because the path is
    // a temporary.
    auto corner = [](Points points) { return CableGeometry::roundedManhattanPath(points).elements(); };
    using E = GraphPath::Element;
    // The corner radius is 18 but takes at most half of a leg: the leg of 20 allows 10, while legs
    // of 100 below get the full 18.
    EXPECT_EQ(corner({{0, 0}, {0, 20}, {100, 20}}),
              (std::vector<E>{{Kind::move, {0, 0}}, {Kind::line, {0, 10}}, {Kind::quad, {10, 20}, {0, 20}}, {Kind::line, {100, 20}}}));
    EXPECT_EQ(corner({{0, 0}, {0, 100}, {100, 100}}),
              (std::vector<E>{{Kind::move, {0, 0}}, {Kind::line, {0, 82}}, {Kind::quad, {18, 100}, {0, 100}}, {Kind::line, {100, 100}}}));
    // A run of 0.4 collapses onto its start but still gives a move and a line; only an empty input
    // gives an empty path.
    EXPECT_EQ(corner({{0, 0}, {0, 0.4}}), (std::vector<E>{{Kind::move, {0, 0}}, {Kind::line, {0, 0}}}));
    EXPECT_TRUE(corner({}).empty());

    Layer layer;
    // The bend moves by 2 on both axes, so the shifted runs still meet at a corner. The side
    // depends on the flow: a run to the right shifts down here, but up when the flow is to the
    // right.
    EXPECT_EQ(layer.geometry().offsetLine(Points{{0, 0}, {0, 100}, {100, 100}}, 2), (Points{{-2, 0}, {-2, 102}, {100, 102}}));
    layer.flow = GraphFlowDirection::right;
    EXPECT_EQ(layer.geometry().offsetLine(Points{{0, 0}, {100, 0}, {100, 100}}, 2), (Points{{0, -2}, {102, -2}, {102, 100}}));
    // A single point has no direction to shift across and comes back unchanged.
    EXPECT_EQ(layer.geometry().offsetLine(Points{{5, 5}}, 2), (Points{{5, 5}}));
}

TEST(CableGeometryTest, DragLineUsesTheGutterLine) {
    Layer layer;
    // A sideways difference of 0.5 is drawn as one straight line and not as two tiny bends.
    EXPECT_EQ(layer.geometry().routedPolyline({100, 0}, {100.5, 300}), (Points{{100, 0}, {100.5, 300}}));
    // The bend lies 16 before the target, at 300 − 16 = 284. Running upwards the same distance is
    // taken from the other side, 0 + 16 = 16, and with the flow to the right it is measured along
    // x.
    EXPECT_EQ(layer.geometry().routedPolyline({100, 0}, {200, 300}), (Points{{100, 0}, {100, 284}, {200, 284}, {200, 300}}));
    EXPECT_EQ(layer.geometry().routedPolyline({100, 300}, {200, 0}), (Points{{100, 300}, {100, 16}, {200, 16}, {200, 0}}));
    layer.flow = GraphFlowDirection::right;
    EXPECT_EQ(layer.geometry().routedPolyline({0, 100}, {300, 200}), (Points{{0, 100}, {284, 100}, {284, 200}, {300, 200}}));
}

TEST(CableGeometryTest, BridgesKeepClearOfTheUpperCablesCorners) {
    const std::vector cables{cable("src0.out", "out0.in"), cable("src1.out", "out1.in"), cable("src2.out", "out2.in")};
    const CableLines lines{{cables[0].id(), {{50, -50}, {50, 50}}},
                           {cables[1].id(), {{0, 0}, {100, 0}}},
                           {cables[2].id(), {{30, 20}, {60, 20}}}};
    const auto bridges = CableGeometry::bridges(cables, lines);
    ASSERT_EQ(bridges.size(), 2u);
    // The first index is the cable crossed over, the second the later one in the list, which
    // carries the bridge. It reaches 11 to either side of the crossing at x = 50, well away from
    // the ends of that line.
    EXPECT_EQ(bridges[0], (CableBridge{0, 1, {39, 0}, {61, 0}}));
    // 42…48 would be too short: 12 long around the crossing instead.
    EXPECT_EQ(bridges[1], (CableBridge{0, 2, {44, 20}, {56, 20}}));
}

// Two cables from one source share the way down to 50.5, where one turns right. That gives a
// single tee, and the shared start gets no mark.
TEST(CableGeometryTest, JunctionMarksAreKeyedByHalfPoints) {
    Layer layer;
    layer.cables = {cable("src0.out", "out0.in"), cable("src0.out", "out1.in")};
    const CableLines lines{{layer.cables[0].id(), {{0.25, 0}, {0.25, 100}}},
                           {layer.cables[1].id(), {{0.25, 0}, {0.25, 50.5}, {40, 50.5}}}};
    const auto marks = layer.geometry().junctionMarks(lines);
    ASSERT_EQ(marks.size(), 1u);
    // The key is twice the coordinates, rounded: 0.25 becomes 0.5 and then 1, and 50.5 becomes
    // 101.
    EXPECT_EQ(marks[0].id, "1|101");
    EXPECT_EQ(marks[0].kind, CableJunctionKind::tee(CableDir::right));
}

TEST(CableGeometryTest, PointsAlongAPolyline) {
    const Points points{{0, 0}, {0, 10}, {10, 10}};
    // The running length at each point, worked out by the caller; there has to be one entry per
    // point.
    const std::vector<double> lengths{0, 10, 20};
    EXPECT_EQ(CableGeometry::pointOnPolyline(points, lengths, 0), (GraphPoint{0, 0}));
    // 15 is 5 into the second leg, which starts at length 10.
    EXPECT_EQ(CableGeometry::pointOnPolyline(points, lengths, 15), (GraphPoint{5, 10}));
    // The two ends behave differently: a negative distance goes on backwards along the first leg,
    // while one past the end stops at the last point.
    EXPECT_EQ(CableGeometry::pointOnPolyline(points, lengths, -4), (GraphPoint{0, -4}));
    EXPECT_EQ(CableGeometry::pointOnPolyline(points, lengths, 25), (GraphPoint{10, 10}));
    // With one point there is no leg to measure along, so the distance is ignored.
    EXPECT_EQ(CableGeometry::pointOnPolyline(Points{{3, 3}}, std::vector<double>{0}, 5), (GraphPoint{3, 3}));
}

}  // namespace
}  // namespace fw
