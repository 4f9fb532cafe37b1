// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "UI/Graph/Cables/CableRouter.hpp"
#include "UI/SceneKit/GraphTesting.hpp"

namespace fw {
namespace {

using Points = std::vector<GraphPoint>;

// Builds the id from both port names, so two calls with the same ports give the same id whatever
// their points are. `keepOnAxis` marks cables that must not step aside.
CableRouteInput cable(std::string from, std::string to, GraphPoint p1, GraphPoint p2, bool keepOnAxis = false) {
    return {from + "→" + to, from, to, p1, p2, keepOnAxis};
}

// Routes one cable alone, so no other target can shift its lane. `at` throws if the router leaves
// the input without an entry.
Points route(const CableRouteInput& input, bool vertical, double gutter, std::vector<GraphRect> cards = {}) {
    const std::vector inputs{input};
    return CableRouter::routes(inputs, vertical, gutter, cards).at(input.id);
}

// Small layouts and the exact polylines the router must give them.
TEST(CableRouterTest, SingleCablesFollowTheGoldenTable) {
    // Spans x 60 to 140 and y 120 to 200, so it lies across a straight cable at x 100.
    const GraphRect blocker{60, 120, 80, 80};
    struct Case {
        const char* name;
        CableRouteInput input;
        bool vertical;
        std::vector<GraphRect> cards;
        Points expected;
    };
    // With a gutter of 32, the turn lies 16 before the target: 300 - 16 = 284. A backward cable
    // turns on the other side, at 50 + 16 = 66. A side step leaves the source by 12 (y 62), moves
    // 16 across (x 116) and returns 8 before the target (y 292). Horizontal flow uses the same
    // distances along x. Below 1.0 of sideways offset, the two anchors are joined directly, even
    // if the line slants a little.
    const std::vector<Case> cases{
        {"straight", cable("src0.out", "out0.in", {100, 50}, {100, 300}), true, {}, {{100, 50}, {100, 300}}},
        {"0.9 apart is straight", cable("src0.out", "out0.in", {100, 50}, {100.9, 300}), true, {},
         {{100, 50}, {100.9, 300}}},
        {"1.0 apart takes the gutter line", cable("src0.out", "out0.in", {100, 50}, {101, 300}), true, {},
         {{100, 50}, {100, 284}, {101, 284}, {101, 300}}},
        {"lane route", cable("src0.out", "out0.in", {100, 50}, {300, 300}), true, {},
         {{100, 50}, {100, 284}, {300, 284}, {300, 300}}},
        {"blocked straight cable steps aside", cable("src0.out", "out0.in", {100, 50}, {100, 300}), true, {blocker},
         {{100, 50}, {100, 62}, {116, 62}, {116, 292}, {100, 292}, {100, 300}}},
        {"a card edge within 1 point does not block", cable("src0.out", "out0.in", {100, 50}, {100, 300}), true,
         {{99.5, 120, 40.5, 80}}, {{100, 50}, {100, 300}}},
        {"lane ports never step", cable("src0.out", "pair0.in", {100, 50}, {100, 300}, true), true, {blocker},
         {{100, 50}, {100, 300}}},
        {"backward cables never step and turn beyond the target", cable("src0.out", "out0.in", {100, 300}, {200, 50}),
         true, {{60, 120, 80, 80}}, {{100, 300}, {100, 66}, {200, 66}, {200, 50}}},
        {"horizontal flow swaps the axes", cable("src0.out", "out0.in", {50, 100}, {300, 200}), false, {},
         {{50, 100}, {284, 100}, {284, 200}, {300, 200}}},
        {"horizontal side step goes down", cable("src0.out", "out0.in", {50, 100}, {300, 100}), false,
         {{120, 60, 80, 80}}, {{50, 100}, {62, 100}, {62, 116}, {292, 116}, {292, 100}, {300, 100}}},
        {"coinciding anchors give one point", cable("src0.out", "out0.in", {10, 10}, {10.2, 10.2}), true, {},
         {{10, 10}}},
    };
    // The points are compared exactly, so a doubled or leftover collinear point in a polyline
    // fails as well.
    for (const auto& c : cases) EXPECT_EQ(route(c.input, c.vertical, 32, c.cards), c.expected) << c.name;
}

TEST(CableRouterTest, EveryInputGetsAnEntryAndALaterDuplicateWins) {
    EXPECT_TRUE(CableRouter::routes({}, true, 32, {}).empty());
    // Both inputs have the same id, as it depends only on the ports. The result holds one line,
    // and it ends at the second input's y 200.
    auto first = cable("src0.out", "out0.in", {0, 0}, {0, 100});
    auto second = first;
    second.p2 = {0, 200};
    const std::vector inputs{first, second};
    const auto lines = CableRouter::routes(inputs, true, 32, {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.at(first.id), (Points{{0, 0}, {0, 200}}));
}

TEST(CableRouterTest, NonFiniteAnchorsGiveNoLineAndDisturbNoOther) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The first cable still gets an entry, an empty one, so a lookup by id works for every input.
    // The second turns at 300 - 16 = 284, just as it would alone: the bad anchor neither takes a
    // lane nor spreads its NaN.
    const std::vector inputs{cable("src0.out", "out0.in", {nan, 0}, {100, 300}),
                             cable("src1.out", "out0.in", {50, 0}, {100, 300})};
    const auto lines = CableRouter::routes(inputs, true, 32, {});
    EXPECT_TRUE(lines.at(inputs[0].id).empty());
    EXPECT_EQ(lines.at(inputs[1].id), (Points{{50, 0}, {50, 284}, {100, 284}, {100, 300}}));
}

// Lanes of one gutter line: one per target, from the far side of the gutter towards the target row.
TEST(CableRouterTest, TargetsInOneGutterShareItInLanes) {
    // A card just before the target row, beside the sources, leaves no room for wider lanes.
    const std::vector<GraphRect> wall{{200, 300, 400, 80}};
    // `lanes` runs parallel to `inputs`, not in lane order, so the numbers in a row need not rise.
    struct Case {
        const char* name;
        std::vector<CableRouteInput> inputs;
        double gutter;
        std::vector<GraphRect> cards;
        std::vector<double> lanes;  // main coordinate of each input's lane segment
    };
    // The gutter line is half a gutter before the row: 400 - 16 = 384. Two targets lie 9 apart
    // around it, at 379.5 and 388.5, and the smaller x gets the lane farther from the row.
    // Backward cables use 416 and mirror this, so the smaller x gets 420.5. A gutter of 20 is
    // centred on 390 with lanes 6 apart. Without the wall, the last lane stays at 384 and the
    // others move out by 36 each, to 348 and 312.
    const std::vector<Case> cases{
        {"one target: the gutter line", {cable("src0.out", "out0.in", {100, 100}, {300, 400})}, 32, wall, {384}},
        {"two targets, gutter 32: ±4.5",
         {cable("src0.out", "out1.in", {100, 100}, {500, 400}), cable("src1.out", "out0.in", {50, 100}, {300, 400})},
         32, wall, {388.5, 379.5}},
        {"backward cables mirror the order",
         {cable("src0.out", "out1.in", {100, 600}, {500, 400}), cable("src1.out", "out0.in", {50, 600}, {300, 400})},
         32, {}, {411.5, 420.5}},
        {"gutter 20, three targets: the minimum spacing 6",
         {cable("src0.out", "out0.in", {100, 100}, {250, 400}), cable("src1.out", "out1.in", {110, 100}, {300, 400}),
          cable("src2.out", "out2.in", {120, 100}, {400, 400})},
         20, wall, {384, 390, 396}},
        {"equal cross coordinates order by port id",
         {cable("src0.out", "out1.in", {100, 100}, {300, 400}), cable("src1.out", "out0.in", {50, 100}, {300, 400})},
         32, wall, {388.5, 379.5}},
        {"wider lanes fill the free space before the row",
         {cable("src0.out", "out2.in", {100, 100}, {400, 400}), cable("src1.out", "out0.in", {110, 100}, {200, 400}),
          cable("src2.out", "out1.in", {120, 100}, {300, 400})},
         32, {}, {384, 312, 348}},
        {"cables into one target share its lane",
         {cable("src0.out", "out0.in", {100, 100}, {300, 400}), cable("src1.out", "out0.in", {50, 100}, {300, 400}),
          cable("src2.out", "out1.in", {60, 100}, {500, 400})},
         32, wall, {379.5, 379.5, 388.5}},
    };
    for (const auto& c : cases) {
        const auto lines = CableRouter::routes(c.inputs, true, c.gutter, c.cards);
        for (std::size_t i = 0; i < c.inputs.size(); ++i) {
            const auto& line = lines.at(c.inputs[i].id);
            // Start, two turns and end make four points, and points 1 and 2 are the two ends of
            // the lane segment. The assert also guards the indexing below it.
            ASSERT_EQ(line.size(), 4u) << c.name << " #" << i;
            EXPECT_DOUBLE_EQ(line[1].y, c.lanes[i]) << c.name << " #" << i;
            EXPECT_DOUBLE_EQ(line[2].y, c.lanes[i]) << c.name << " #" << i;
        }
    }
}

// Separate gutter lines never share lanes, and no two lanes of one line overlap.
TEST(CableRouterTest, LanesOfDifferentTargetsNeverOverlap) {
    // Six sources feed each of four targets, so 24 cables compete for one gutter line. The extra
    // cable to out9.in has its target row at y 800, far from the others at y 420.
    std::vector<CableRouteInput> inputs;
    for (int s = 0; s < 6; ++s)
        for (int t = 0; t < 4; ++t)
            inputs.push_back(cable("src" + std::to_string(s) + ".out", "out" + std::to_string(t) + ".in",
                                   {40.0 + 90 * s, 100}, {60.0 + 140 * t, 420}));
    inputs.push_back(cable("ch0.out", "out9.in", {40, 500}, {300, 800}));
    // The card lies across every descent from the source row, so those cables step aside first and
    // their lines have more than four points.
    const std::vector<GraphRect> cards{{0, 200, 700, 120}};
    const auto lines = CableRouter::routes(inputs, true, 32, cards);
    std::map<std::string, std::set<double>> lanesByTarget;
    for (const auto& input : inputs) {
        const auto& line = lines.at(input.id);
        // Counted from the end, because side steps change the number of points ahead of the lane.
        // The last three points are the lane's start, the lane's end and the target.
        lanesByTarget[input.to].insert(line[line.size() - 3].y);
    }
    std::set<double> used;
    for (const auto& [target, lanes] : lanesByTarget) {
        // The set compares doubles exactly, so the six cables into one target must have equal
        // lanes, not merely close ones.
        ASSERT_EQ(lanes.size(), 1u) << target;
        // `insert` reports false when an earlier target already took the same lane.
        EXPECT_TRUE(used.insert(*lanes.begin()).second) << target;
    }
    // Alone on its gutter line, out9.in keeps the centre, 800 - 16 = 784. The four crowded lanes
    // elsewhere do not move it.
    EXPECT_EQ(*lanesByTarget["out9.in"].begin(), 784);
}

TEST(CableRouterTest, ADescentInLineWithTheTargetEntersFromBeside) {
    // src1 steps aside onto x 116, the same cross coordinate as out0.in.
    const std::vector inputs{cable("src0.out", "out0.in", {100, 50}, {116, 300}),
                             cable("src1.out", "out0.in", {200, 50}, {116, 300})};
    // Blocks both descents. src0 starts at x 100 and a step of 16 puts it on x 116, exactly above
    // the target, so it would run into the port with no visible turn from its lane.
    const std::vector<GraphRect> cards{{0, 120, 400, 80}};
    const auto lines = CableRouter::routes(inputs, true, 32, cards);
    // The entry is moved 12 beside the target, to x 128. The cable leaves the lane there, comes
    // down to 8 before the target and then turns back to x 116.
    EXPECT_EQ(lines.at(inputs[0].id), (Points{{100, 50}, {100, 62}, {116, 62}, {116, 284}, {128, 284}, {128, 292},
                                               {116, 292}, {116, 300}}));
    // src1 steps to x 216 and is not in line with the target, but it takes the same entry: from
    // (128, 284) on, both lines are identical, so they still merge into one trunk.
    EXPECT_EQ(lines.at(inputs[1].id),
              (Points{{200, 50}, {200, 62}, {216, 62}, {216, 284}, {128, 284}, {128, 292}, {116, 292}, {116, 300}}));
}

TEST(CableRouterTest, StepsAndDivergence) {
    // The move of 0.3 is too small to count as a step, so it disappears instead of adding a second
    // "down". The last move slopes by 0.3 and still counts as plain left.
    const auto steps = CableRouter::steps(Points{{0, 0}, {0, 10}, {0, 10.3}, {-20, 10}});
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].dir, CableDir::down);
    EXPECT_EQ(steps[1].dir, CableDir::left);

    const Points trunk{{0, 0}, {0, 50}, {0, 100}};
    const Points turnsRight{{0, 0}, {0, 50}, {40, 50}};
    const Points turnsLeft{{0, 0}, {0, 50}, {-40, 50}};
    // `leg` is the arm that leaves the straight run. The trunk goes on downwards, so the branch to
    // the right is the odd one.
    auto fork = CableRouter::divergence(trunk, turnsRight);
    ASSERT_TRUE(fork);
    EXPECT_EQ(fork->point, (GraphPoint{0, 50}));
    EXPECT_EQ(fork->leg, CableDir::right);
    // Both turn away: the shared trunk is the odd arm.
    fork = CableRouter::divergence(turnsRight, turnsLeft);
    ASSERT_TRUE(fork);
    // Left and right now form the straight run through (0, 50), and the shared part arrives from
    // above, so seen from the fork it points up.
    EXPECT_EQ(fork->leg, CableDir::up);
    // These two part at their very first point. With no shared stretch before it, there is no fork
    // to report.
    EXPECT_FALSE(CableRouter::divergence(Points{{0, 0}, {0, 10}}, Points{{0, 0}, {10, 0}}));
    // One ends while they still coincide.
    EXPECT_FALSE(CableRouter::divergence(Points{{0, 0}, {0, 50}}, trunk));
}

// Lines are compared from a shared source forwards and from a shared target backwards. In the
// merge, both lines end with (100, 80) to (100, 120) and arrive from left and right, so the shared
// arm gives a tee pointing down. In the plus, the forks at y 50 and y 50.2 round to one point, and
// their right and left branches combine there.
TEST(CableRouterTest, JunctionsMarkForksAndMerges) {
    // Reduces each junction to its point and kind, so a whole result can be compared with one
    // expected list, including its length and order.
    auto kinds = [](std::vector<CableJunctionLine> lines) {
        std::vector<std::pair<GraphPoint, CableJunctionKind>> found;
        for (const auto& j : CableRouter::junctions(lines)) found.push_back({j.point, j.kind});
        return found;
    };
    using Found = std::vector<std::pair<GraphPoint, CableJunctionKind>>;
    // A fork from one port: the turning cable gives the tee's branch.
    EXPECT_EQ(kinds({{"src0.out", "out0.in", {{0, 0}, {0, 100}}}, {"src0.out", "out1.in", {{0, 0}, {0, 50}, {40, 50}, {40, 100}}}}),
              (Found{{{0, 50}, CableJunctionKind::tee(CableDir::right)}}));
    // Two pairs forking at one rounded point in different directions make a plus.
    EXPECT_EQ(kinds({{"src0.out", "a.in", {{0, 0}, {0, 100}}},
                     {"src0.out", "b.in", {{0, 0}, {0, 50}, {40, 50}}},
                     {"src0.out", "c.in", {{0, 0}, {0, 50.2}, {-40, 50.2}}}}),
              (Found{{{0, 50}, CableJunctionKind::plus()}}));
    // Leaving one port in different directions at once: no junction.
    EXPECT_TRUE(kinds({{"src0.out", "a.in", {{0, 0}, {0, 100}}}, {"src0.out", "b.in", {{0, 0}, {40, 0}}}}).empty());
    // Merges into one target are found walking back from it.
    EXPECT_EQ(kinds({{"src0.out", "out0.in", {{0, 0}, {0, 80}, {100, 80}, {100, 120}}},
                     {"src1.out", "out0.in", {{200, 0}, {200, 80}, {100, 80}, {100, 120}}}}),
              (Found{{{100, 80}, CableJunctionKind::tee(CableDir::down)}}));
}

TEST(CableRouterTest, CrossingsExcludeEndsAndTheirLastPoint) {
    const Points horizontal{{0, 50}, {100, 50}};
    // The vertical line goes in first, so it has index 0 and is the lower one. The later line in
    // the list passes over it.
    auto crossings = [&](Points vertical) {
        const std::vector<Points> lines{vertical, horizontal};
        return CableRouter::crossings(lines);
    };
    // The first vertical meets the horizontal line at its end, x 100; the second ends on it at y
    // 50. Neither touch is a crossing. At x 99 the meeting point is 1 from the end and is still
    // excluded, while x 98.5, at 1.5 from the end, counts.
    EXPECT_TRUE(crossings({{100, 0}, {100, 100}}).empty());
    EXPECT_TRUE(crossings({{50, 0}, {50, 50}}).empty());
    EXPECT_TRUE(crossings({{99, 0}, {99, 100}}).empty());
    const auto found = crossings({{98.5, 0}, {98.5, 100}});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].point, (GraphPoint{98.5, 50}));
    EXPECT_EQ(found[0].lower, 0);
    EXPECT_EQ(found[0].upper, 1);
    // This flag describes the upper line's segment at the crossing, the one that carries the
    // bridge. It therefore depends on list order as well as on the geometry.
    EXPECT_TRUE(found[0].horizontal);
    // The same pair the other way round: the upper line's segment is the vertical one.
    const std::vector<Points> swapped{horizontal, {{98.5, 0}, {98.5, 100}}};
    EXPECT_FALSE(CableRouter::crossings(swapped).at(0).horizontal);
}

}  // namespace
}  // namespace fw
