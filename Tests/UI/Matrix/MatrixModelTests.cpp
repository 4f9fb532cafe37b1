// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "UI/Matrix/MatrixModel.hpp"
#include "UI/Matrix/MatrixTesting.hpp"
#include "UI/PatchView/PatchSnapshotFixture.hpp"

// The matrix's lines, columns and crosspoints for small patches.

namespace fw {
namespace {

using Matrix::Column;
using Matrix::Row;
using Matrix::RowItem;

// These overloads give every list entry a readable name, so the tests can compare whole lists as
// strings such as "src.mic". Rows and columns are named through their element, row items directly.
std::string id(const Row& row) { return test::name(row.element()); }
std::string id(const Column& col) { return test::name(col.element()); }
std::string id(const RowItem& item) { return test::name(item); }

// The id overloads must be declared above this template, because ordinary name lookup from its
// body only sees what precedes it. Order and duplicates are kept, so a comparison also checks the
// sequence of lines.
std::vector<std::string> ids(const auto& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(id(entry));
    return out;
}

// The id is random on each run, so tests read it back from the patch to build the names they
// expect.
LinkGroup group(std::vector<std::string> members, LinkGroup::Kind kind = LinkGroup::Kind::source) {
    return LinkGroup{.id = UUID::random(), .name = "G", .kind = kind, .memberUIDs = std::move(members)};
}

TEST(MatrixModel, ColumnsAreTheOutputsWithoutTheOwnDevice) {
    test::PatchSnapshotBuilder b;
    b.source("mic");
    EXPECT_TRUE(Matrix::columns(b.patch).empty());
    EXPECT_EQ(ids(Matrix::rows(b.patch)), std::vector<std::string>{"src.mic"});
    EXPECT_EQ(Matrix::pairCount(b.patch), 2);

    b.sink("spk").sink("hp");
    EXPECT_EQ(ids(Matrix::columns(b.patch)), (std::vector<std::string>{"sink.spk", "sink.hp"}));
    // The own device is the first sink, ahead of spk and hp. Without it the pair count drops from
    // 2 to 1, not to 0.
    b.patch.sinks.erase(b.patch.sinks.begin());
    EXPECT_EQ(Matrix::pairCount(b.patch), 1);
    // A pair column is named by its number alone, so its sink can stay empty.
    const Column pair{.kind = Column::Kind::pair, .pair = 3, .sink = {}};
    EXPECT_EQ(id(pair), "pair.3");
}

// Of a, b, c and d, the members b and d share the bus. Its line takes b's place, d gets none of
// its own, and the chain without members adds no line.
TEST(MatrixModel, ChainMembersFoldIntoOneBusLineAtTheFirstMember) {
    test::PatchSnapshotBuilder b;
    b.source("a").source("b").source("c").source("d").chain("Bus").chain("Unused");
    const UUID bus = b.patch.chains[0].id;
    b.sourceAt("b").chainID = bus;
    b.sourceAt("d").chainID = bus;
    b.sourceAt("c").chainID = UUID::random();  // names no chain: a plain line
    const auto rows = Matrix::rows(b.patch);
    EXPECT_EQ(ids(rows), (std::vector<std::string>{"src.a", "chain." + bus.uuidString(), "src.c"}));
    ASSERT_EQ(rows[1].members.size(), 2u);
    EXPECT_EQ(rows[1].members[0].uid, "b");
    EXPECT_EQ(rows[1].members[1].uid, "d");
}

TEST(MatrixModel, SourceGroupsGatherAtTheirFirstMember) {
    test::PatchSnapshotBuilder b;
    b.source("a").source("x").source("b").source("bus-member").source("solo").chain("Bus");
    b.sourceAt("bus-member").chainID = b.patch.chains[0].id;
    // The first group also lists bus-member, which belongs to a chain, to show that the chain wins
    // over the group.
    b.patch.linkGroups = {group({"a", "b", "bus-member"}), group({"solo"}), group({"x"}, LinkGroup::Kind::sink)};
    const auto g = b.patch.linkGroups[0].id.uuidString();
    const auto s = b.patch.linkGroups[1].id.uuidString();
    const auto chain = "chain." + b.patch.chains[0].id.uuidString();

    auto items = Matrix::rowItems(b.patch);
    // Member b moves up past x to join a under the header, while x and the bus keep their relative
    // order.
    EXPECT_EQ(ids(items), (std::vector<std::string>{"ghead." + g, "src.a", "src.b", "src.x", chain, "ghead." + s,
                                                    "src.solo"}));
    EXPECT_EQ(items[1].kind, RowItem::Kind::member);
    EXPECT_FALSE(items[1].last);
    EXPECT_TRUE(items[2].last);
    EXPECT_EQ(items[3].kind, RowItem::Kind::plain);  // a sink group never gathers sources
    EXPECT_EQ(items[4].kind, RowItem::Kind::plain);  // a bus line never joins a group
    EXPECT_TRUE(items[6].last);                      // a group of one: header and one last member

    b.patch.collapsedLinkGroups = {b.patch.linkGroups[0].id};
    items = Matrix::rowItems(b.patch);
    // One folded line replaces the header and both members; the other group stays open. The folded
    // line's members leave out bus-member, as the open group did.
    EXPECT_EQ(ids(items), (std::vector<std::string>{"gcoll." + g, "src.x", chain, "ghead." + s, "src.solo"}));
    EXPECT_EQ(ids(items[0].members), (std::vector<std::string>{"src.a", "src.b"}));
}

TEST(MatrixModel, TheCrosspointShowsTheFirstRouteFromTheLineToTheOutput) {
    test::PatchSnapshotBuilder b;
    b.source("a").sink("spk").chain("Bus");
    b.laneRoute(0, "spk");                                   // from a lane mix: never a crosspoint
    // Added before the route to pair 0, this one must win: list order decides, not the lower pair
    // number.
    const UUID first = b.sourceRoute("a", "spk", 1).id;      // any pair of the output
    b.sourceRoute("a", "spk", 0);
    const UUID chainRoute = b.chainRoute(0, "spk").id;
    const UUID pairRoute = b.sourceRoute("a", b.own(), 1).id;

    const Row a{.kind = Row::Kind::source, .source = b.patch.sources[0], .chain = {}, .members = {}};
    const Row bus{.kind = Row::Kind::chain, .source = {}, .chain = b.patch.chains[0], .members = {}};
    const Column spk = Matrix::columns(b.patch)[0];
    const auto pair = [](int n) { return Column{.kind = Column::Kind::pair, .pair = n, .sink = {}}; };

    struct Case {
        // Held by reference, so the rows a and bus have to outlive the table.
        const Row& row;
        Column col;
        std::optional<UUID> expected;
    };
    // Source a feeds only pair 1 of the own device, so pair 0 finds nothing, and the bus does not
    // pick up a's route to pair 1.
    const Case cases[] = {{a, spk, first}, {bus, spk, chainRoute}, {a, pair(1), pairRoute}, {a, pair(0), std::nullopt},
                          {bus, pair(1), std::nullopt}};
    for (const auto& c : cases) {
        // The result is reduced to an optional id, so a crosspoint without a route compares equal
        // to nullopt.
        const auto found = Matrix::route(b.patch, c.row, c.col);
        EXPECT_EQ(found ? std::optional(found->id) : std::nullopt, c.expected) << id(c.row) << " × " << id(c.col);
    }
}

}  // namespace
}  // namespace fw
