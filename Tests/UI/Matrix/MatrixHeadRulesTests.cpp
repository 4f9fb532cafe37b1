// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "App/Support/GraphStoreFixture.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/Matrix/MasterBarRules.hpp"
#include "UI/Matrix/MatrixHeadRules.hpp"
#include "UI/Matrix/MatrixLayout.hpp"
#include "UI/Matrix/MatrixTesting.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"

// The heads' rules against a real store: reordering by drops, folding source groups and their group
// crosspoints, the output-group cards, and the master bar's chips, monitors, menus and layout.

namespace fw {
namespace {

// Drives the Matrix functions over a GraphStore: a test builds a patch, takes a PatchSnapshot,
// asks for rows, cards, chips or menus, and checks what an action did to the store. A snapshot
// shows the moment it was taken, so a new one is needed to see a change. Menus are compared as
// flat lists of titles, where two leading spaces mean one submenu level and a dash a separator.
// Their entries are run by the path of titles, check marks included.
const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000167");
// This has to carry the same id as kPatch. toggleChip() is not given this uid, yet the route it
// makes for a mix ends here.
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000167";

// Supplies the store and the lookups the tests share: patch() builds it, sourceOrder() and
// sinkOrder() read the order back as plain uids, and rowOf() and colOf() find a head in a
// snapshot.
class MatrixHeadRules : public test::GraphStoreTest {
protected:
    MatrixHeadRules() {
        // The percentages expected below depend on this taper: a gain of 0.125 reads 50% and 0.5
        // reads 79%, the cube root of the gain. A linear taper would show other numbers.
        UserDefaults::standard().set("gainTaperLinear", false);
        for (const char* uid : {"a", "b", "c", "d"}) addDevice(inputDevice(uid));
    }

    /// Sources a, b, c, d (microphones present); outputs A, B, C and the own device with `pairs` pairs.
    std::unique_ptr<GraphStore> patch(int pairs = 1, std::vector<LinkGroup> groups = {}, std::vector<RouteConfig> routes = {}) {
        // Only the own device takes the asked number of pairs; A, B and C keep the default.
        auto store = makeStore(PatchConfig{.id = kPatch,
                                     .name = "P",
                                     .sources = {device("a"), device("b"), device("c"), device("d")},
                                     .sinks = {device("A"), device("B"), device("C"),
                                               PatchEndpoint{.uid = kOwn, .pairCount = pairs}},
                                     .routes = std::move(routes),
                                     .routesMigrated = true,
                                     .laneRoutesMigrated = true,
                                     .linkGroups = std::move(groups)});
        // The own device listed, so that its pair count can change.
        publishOwnDevice(*store);
        showDevices(*store);
        return store;
    }

    static std::vector<std::string> sourceOrder(const GraphStore& store) {
        std::vector<std::string> out;
        for (const auto& s : store.sources()) out.push_back(s.uid);
        return out;
    }
    // Leaves the own device out, so expected orders need to list only A, B and C.
    static std::vector<std::string> sinkOrder(const GraphStore& store) {
        std::vector<std::string> out;
        for (const auto& s : store.sinks())
            if (s.uid != kOwn) out.push_back(s.uid);
        return out;
    }
    // Finds a row by its element name, such as src.a or chain. followed by the chain's id. A wrong
    // id throws, which fails the test at once instead of letting it go on with an empty row.
    static Matrix::Row rowOf(const PatchSnapshot& patch, const std::string& id) {
        for (const auto& row : Matrix::rows(patch))
            if (test::name(row.element()) == id) return row;
        throw std::out_of_range(id);
    }
    // Takes the bare uid of the output, without the sink. prefix used for dropped elements.
    static Matrix::Column colOf(const PatchSnapshot& patch, const std::string& uid) {
        for (const auto& col : Matrix::columns(patch))
            if (col.sink.uid == uid) return col;
        throw std::out_of_range(uid);
    }
};

// Each case starts from a new store, so the order left by one drop cannot leak into the next.
TEST_F(MatrixHeadRules, DroppingAHeadReordersSourcesOrOutputs) {
    struct Case {
        std::string dropped, onto;
        bool taken;
        std::vector<std::string> order;
    };
    const Case rows[] = {
        {"src.a", "src.c", true, {"b", "c", "a", "d"}},   // downwards: after the target
        {"src.d", "src.b", true, {"a", "d", "b", "c"}},   // upwards: before it
        {"src.b", "src.b", true, {"a", "b", "c", "d"}},   // onto itself: nothing moves, yet taken
        {"sink.A", "src.b", false, {"a", "b", "c", "d"}}, // a column head on a line changes nothing
        {"src.x", "src.b", false, {"a", "b", "c", "d"}},
    };
    for (const auto& c : rows) {
        auto store = patch();
        const auto snapshot = PatchSnapshot::of(*store);
        // The first case traced: without a the order is b, c, d, and a then goes in after its
        // target c, giving b, c, a, d.
        EXPECT_EQ(Matrix::reorderRow(*store, snapshot, test::ref(c.dropped), rowOf(snapshot, c.onto)), c.taken) << c.dropped;
        EXPECT_EQ(sourceOrder(*store), c.order) << c.dropped << " onto " << c.onto;
    }
    // Outputs follow a different rule from sources: the dropped one lands before its target in
    // both directions, so A onto C gives B, A, C. A drop onto itself is refused here, though a
    // source row accepts it.
    const Case columns[] = {
        {"sink.A", "C", true, {"B", "A", "C"}},
        {"sink.C", "A", true, {"C", "A", "B"}},
        {"sink.B", "B", false, {"A", "B", "C"}},
        {"src.a", "B", false, {"A", "B", "C"}},
    };
    for (const auto& c : columns) {
        auto store = patch();
        const auto snapshot = PatchSnapshot::of(*store);
        EXPECT_EQ(Matrix::reorderColumn(*store, test::ref(c.dropped), colOf(snapshot, c.onto)), c.taken) << c.dropped;
        EXPECT_EQ(sinkOrder(*store), c.order) << c.dropped << " onto " << c.onto;
    }

    // A bus line takes no drops.
    auto store = patch();
    store->addChain();
    // With c assigned to it, the chain has a member and rowOf() below finds its line.
    store->setSourceChain("c", store->chains().back().id);
    const auto snapshot = PatchSnapshot::of(*store);
    EXPECT_FALSE(Matrix::reorderRow(*store, snapshot, test::ref("src.a"), rowOf(snapshot, "chain." + store->chains().back().id.uuidString())));
    EXPECT_EQ(sourceOrder(*store), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// A folded group shows one line whose crosspoints count the members' routes; one click switches the
// whole group, decided by its first member.
TEST_F(MatrixHeadRules, FoldedGroupsAndTheirCrosspoints) {
    auto store = patch();
    const UUID group = store->createLinkGroup(LinkGroup::Kind::source, "Mikros", {"a", "b"});
    Matrix::toggleCollapsed(*store, PatchSnapshot::of(*store), group);
    auto snapshot = PatchSnapshot::of(*store);
    auto items = Matrix::rowItems(snapshot);
    ASSERT_EQ(items.front().kind, Matrix::RowItem::Kind::collapsed);
    // A copy, because items is assigned anew further down while the members are still needed.
    const auto members = items.front().members;
    ASSERT_EQ(members.size(), 2u);
    const auto grid = Matrix::grid(snapshot, false);
    EXPECT_TRUE(grid.aggregateOrigin(0, 0));
    EXPECT_FALSE(grid.cellOrigin(0, 0));
    EXPECT_FALSE(grid.aggregateOrigin(1, 0));

    const auto col = colOf(snapshot, "A");
    // Refreshes the outer snapshot before reading, so the toggle that follows each call decides on
    // the current routes. Without routes the text is a dash, a space and no gains.
    const auto show = [&] {
        snapshot = PatchSnapshot::of(*store);
        const auto a = Matrix::aggregate(snapshot, members, col);
        return a.countText() + " " + a.gainsText();
    };
    EXPECT_EQ(show(), "— ");
    // The first member has no route to A yet, so the click connects both.
    Matrix::toggleAggregate(*store, snapshot, members, col, {});
    EXPECT_EQ(show(), "2 Routen 100% · 100%");
    // Only the second member's route is changed, to 0.125, which the taper shows as 50%. The two
    // gains are listed in member order.
    store->setRouteGain(Matrix::route(snapshot, members[1], col)->id, 0.125f);
    EXPECT_EQ(show(), "2 Routen 100% · 50%");
    // Now the first member has a route, so the click disconnects both, whatever their gains.
    Matrix::toggleAggregate(*store, snapshot, members, col, {});
    EXPECT_EQ(show(), "— ");
    // An empty group has no first member to decide by, and the click changes nothing.
    Matrix::toggleAggregate(*store, snapshot, {}, col, {});
    EXPECT_EQ(show(), "— ");

    // Unfolded again: the bar and the members' own lines.
    Matrix::toggleCollapsed(*store, PatchSnapshot::of(*store), group);
    items = Matrix::rowItems(PatchSnapshot::of(*store));
    EXPECT_EQ(items.front().kind, Matrix::RowItem::Kind::header);
    EXPECT_EQ(items[1].kind, Matrix::RowItem::Kind::member);
    EXPECT_TRUE(store->collapsedLinkGroups().empty());

    // The bar's menu: a muted group offers "Ton an"; dissolving keeps the members.
    store->toggleLinkGroupMuted(group);
    const auto bar = Matrix::groupBarMenu(*store, store->linkGroups().front(), {});
    EXPECT_EQ(Matrix::texts(bar), (std::vector<std::string>{"Umbenennen …", "Ton an", "Lautstärke auf 100 %", "—",
                                                            "Gruppe auflösen"}));
    EXPECT_TRUE(Matrix::run(bar, {"Gruppe auflösen"}));
    EXPECT_TRUE(store->linkGroups().empty());
    // All four sources are still there, so dissolving removed the group alone.
    EXPECT_EQ(store->sources().size(), 4u);
}

// A bus line is headed by its first member's card, counting the others, beside the chain's tag, faded
// while no member plays; a chain without sources has a note instead.
TEST_F(MatrixHeadRules, BusHeads) {
    auto store = patch();
    store->addChain();
    // This copy keeps the chain's first name, which the end of the test relies on.
    const FilterChain chain = store->chains().back();
    // One endpoint that plays and three that are silent for different reasons: muted, switched
    // off, or not connected.
    const PatchEndpoint on{.uid = "a"}, muted{.uid = "b", .muted = true}, off{.uid = "c", .enabled = false},
        away{.uid = "d", .connected = false};
    struct Case {
        std::vector<PatchEndpoint> members;
        bool minimal;
        std::optional<std::string> member;
        std::string badge, note;
        bool live;
        double memberWidth;
    };
    // The head shows the first member even when it is silent: in the second case b is muted, yet
    // the line is live because a plays. The badge counts the members beyond the first, so three
    // members give +2.
    const Case cases[] = {
        {{on}, false, "a", "", "", true, 246},
        {{muted, off, on}, true, "b", "+2", "", true, 146},
        {{muted, off, away}, false, "b", "+2", "", false, 246},
        {{}, false, std::nullopt, "", "Keine Quelle zugeordnet", false, 246},
    };
    for (const auto& c : cases) {
        // The row is put together by hand, so the members can be in states the store's own sources
        // are not in.
        const Matrix::Row row{.kind = Matrix::Row::Kind::chain, .source = {},
                              .chain = {.id = chain.id, .name = chain.name}, .members = c.members};
        const auto head = Matrix::busHead(PatchSnapshot::of(*store), row, c.minimal);
        EXPECT_EQ(head.member ? std::optional(head.member->uid) : std::nullopt, c.member) << c.members.size();
        EXPECT_EQ(head.badge, c.badge);
        EXPECT_EQ(head.note, c.note);
        EXPECT_EQ(head.live, c.live) << c.members.size();
        // Member card, gap and tag together fill the card width exactly. The minimal layout takes
        // its 100 points from the member card alone, 246 down to 146, and leaves the tag as wide
        // as before.
        EXPECT_EQ(head.memberWidth + Matrix::busHeadGap + Matrix::filterTagWidth, Matrix::sizes(c.minimal).cardWidth);
        EXPECT_EQ(head.memberWidth, c.memberWidth);
    }

    // The tag reads the chain as the store holds it now: renamed, at half gain, bypassed.
    store->renameChain(chain.id, "Stimme");
    store->setChainGain(chain.id, 0.125f);
    store->toggleChainEnabled(chain.id);
    // The row still carries the chain's old name. Getting the new one back shows that busHead()
    // looks the chain up in the snapshot by its id.
    const auto head = Matrix::busHead(PatchSnapshot::of(*store), {.kind = Matrix::Row::Kind::chain, .source = {},
                                               .chain = {.id = chain.id, .name = chain.name}, .members = {on}}, false);
    EXPECT_EQ(head.name, "Stimme");
    EXPECT_EQ(head.effects, "0 Effekte");
    EXPECT_EQ(head.gain, "50%");
    EXPECT_FALSE(head.enabled);
}

// Folding a group moves what stands below it up by the height the group gives back, its bar staying; unfolding
// moves it down again and fades the members' lines in.
TEST_F(MatrixHeadRules, FoldingMovesTheLinesBelowTheGroup) {
    auto store = patch();
    // b and c lie in the middle, so there is one line above the group and one below it to compare.
    const UUID group = store->createLinkGroup(LinkGroup::Kind::source, "Mitte", {"b", "c"});
    const auto layout = [&] { return Matrix::grid(PatchSnapshot::of(*store), false); };
    // The open layout has to be taken before the toggle, since the grid is worked out from the
    // store's state at that moment.
    const auto open = layout();
    Matrix::toggleCollapsed(*store, PatchSnapshot::of(*store), group);
    const auto folded = layout();
    ASSERT_EQ(open.lines.size(), 5u);  // a, the bar, b, c, d
    ASSERT_EQ(folded.lines.size(), 3u);  // a, the folded group, d
    // Two member lines of 220 + 6 each make 452, and the bar's 46 less the folded line's 42 adds
    // 4, so 456 in all.
    const double given = 2 * (220 + 6) + 46 - 42;
    struct Case {
        const Matrix::Grid& before;
        const Matrix::Grid& after;
        double y;
        Matrix::FoldMotion motion;
    };
    // Each y is a place in the layout after the change, and the motion's first value is how far
    // from there the line starts. When folding, d starts 456 lower and slides up, hence the plus
    // sign; when unfolding it starts 456 higher, hence the minus. Lines new to the layout do not
    // move but fade in.
    const Case cases[] = {
        {open, folded, folded.headsY, {}},                    // the heads above the lines
        {open, folded, folded.lines[0].y + 10, {}},           // a line above the group
        {open, folded, folded.lines[1].y, {}},                // the bar, folded or not
        {open, folded, folded.lines[2].y, {given, false}},    // d moves up
        {open, folded, folded.addSourceY, {given, false}},    // and so does all below the lines
        {folded, open, open.lines[2].y, {0, true}},           // unfolding: b's line fades in
        {folded, open, open.lines[3].y + 100, {0, true}},
        {folded, open, open.lines[4].y, {-given, false}},     // d moves down
    };
    for (const auto& c : cases) EXPECT_EQ(Matrix::foldMotion(c.before, c.after, c.y), c.motion) << c.y;
}

TEST_F(MatrixHeadRules, OutputGroupCards) {
    auto store = patch();
    EXPECT_TRUE(Matrix::outputGroups(PatchSnapshot::of(*store)).empty());
    store->createLinkGroup(LinkGroup::Kind::source, "Quellen", {"a"});
    // Named in the order B, A on purpose, to tell the group's own order from the store's.
    const UUID id = store->createLinkGroup(LinkGroup::Kind::sink, "Boxen", {"B", "A"});
    ASSERT_EQ(Matrix::outputGroups(PatchSnapshot::of(*store)).size(), 1u);  // source groups never show in the strip

    auto card = Matrix::groupCard(PatchSnapshot::of(*store), Matrix::outputGroups(PatchSnapshot::of(*store)).front());
    ASSERT_EQ(card.members.size(), 2u);
    EXPECT_EQ(card.members[0].uid, "A");  // the store's order, not the group's
    EXPECT_EQ(card.tag, "GRUPPE · AUSGÄNGE");
    EXPECT_EQ(card.gainText, "100%");
    EXPECT_EQ(Matrix::texts(Matrix::groupCardMenu(*store, card, {})),
              (std::vector<std::string>{"Umbenennen …", "Stummschalten", "Lautstärke auf 100 %", "Mitglied entfernen",
                                        "  A", "  B", "—", "Gruppe auflösen"}));
    // Kept to compare with after unmuting, so the test does not have to know whether these outputs
    // count as connected.
    const bool connected = card.live;

    store->setLinkGroupGain(id, 0.5f);
    store->toggleLinkGroupMuted(id);
    card = Matrix::groupCard(PatchSnapshot::of(*store), Matrix::outputGroups(PatchSnapshot::of(*store)).front());
    EXPECT_FALSE(card.live);
    // The cube root of 0.5 is about 0.794, shown as 79%.
    EXPECT_EQ(card.gainText, "79%");
    EXPECT_EQ(card.muteHelp, "Gruppe wieder hörbar machen");
    store->toggleLinkGroupMuted(id);
    // Muting and unmuting must bring the card back to the state it had before, whatever that was.
    EXPECT_EQ(Matrix::groupCard(PatchSnapshot::of(*store), Matrix::outputGroups(PatchSnapshot::of(*store)).front()).live, connected);

    EXPECT_TRUE(Matrix::run(Matrix::groupCardMenu(*store, card, {}), {"Mitglied entfernen", "A"}));
    // The card is built anew, since A has just left the group.
    EXPECT_TRUE(Matrix::run(Matrix::groupCardMenu(*store, Matrix::groupCard(PatchSnapshot::of(*store), Matrix::outputGroups(PatchSnapshot::of(*store)).front()), {}),
                            {"Mitglied entfernen", "B"}));
    // The group outlives its last member: outputGroups() still returns it, with an empty card that
    // is not live.
    card = Matrix::groupCard(PatchSnapshot::of(*store), Matrix::outputGroups(PatchSnapshot::of(*store)).front());
    EXPECT_TRUE(card.members.empty());
    EXPECT_FALSE(card.live);
    // With nobody left to remove, the submenu goes away altogether.
    EXPECT_EQ(Matrix::find(Matrix::groupCardMenu(*store, card, {}), {"Mitglied entfernen"}), nullptr);
}

TEST_F(MatrixHeadRules, LineMenus) {
    auto store = patch();
    store->addChain();
    const auto chain = store->chains().back();
    store->setSourceChain("c", chain.id);
    auto snapshot = PatchSnapshot::of(*store);
    // Takes a fresh snapshot on each call, so the texts follow the changes made in between.
    const auto texts = [&](const std::string& id) {
        return Matrix::texts(Matrix::rowMenu(*store, PatchSnapshot::of(*store), rowOf(PatchSnapshot::of(*store), id), {}, {}));
    };
    // a runs through no filter, so the check mark stands at the direct entry, with the existing
    // chain offered below it.
    EXPECT_EQ(texts("src.a"), (std::vector<std::string>{"Filter", "  ✓ Direkt (ohne Filter)", "  " + chain.name, "  —",
                                                        "  Neuen Filter anlegen", "Stummschalten", "Quelle ausschalten",
                                                        "—", "Zu Gruppe hinzufügen", "  Neue Gruppe …"}));
    EXPECT_TRUE(Matrix::run(Matrix::rowMenu(*store, PatchSnapshot::of(*store), rowOf(snapshot, "src.a"), {}, {}), {"Stummschalten"}));
    // Submenu entries count in the flat list: Filter and its four lines take 0 to 4, so the mute
    // entry is number 5.
    EXPECT_EQ(texts("src.a")[5], "Ton an");
    const std::string bus = "chain." + chain.id.uuidString();
    // A bus line has no mute or power entry of its own. Those sit one level deeper, under each
    // source, as the bus may hold several.
    EXPECT_EQ(texts(bus), (std::vector<std::string>{"Filter öffnen …", "Filter umgehen (Bypass)", "Quellen im Bus", "  c",
                                                    "    Einstellungen …", "    Stummschalten", "    Quelle ausschalten",
                                                    "    —", "    Aus dem Bus lösen"}));
    EXPECT_TRUE(Matrix::run(Matrix::rowMenu(*store, PatchSnapshot::of(*store), rowOf(snapshot, bus), {}, {}), {"Quellen im Bus", "c", "Aus dem Bus lösen"}));
    // Index 2 is c, the sources still being in the order a, b, c, d.
    EXPECT_FALSE(store->sources()[2].chainID);

    const auto output = Matrix::columnMenu(*store, PatchSnapshot::of(*store), colOf(snapshot, "B").sink, {});
    EXPECT_EQ(Matrix::texts(output), (std::vector<std::string>{"Stummschalten", "Ausgang ausschalten", "—",
                                                               "Zu Gruppe hinzufügen", "  Neue Gruppe …"}));
    EXPECT_TRUE(Matrix::run(output, {"Ausgang ausschalten"}));
    // Switching the output off turns the same entry into its opposite, at the same place in the
    // menu.
    EXPECT_EQ(Matrix::texts(Matrix::columnMenu(*store, PatchSnapshot::of(*store), colOf(snapshot, "B").sink, {}))[1], "Ausgang einschalten");
}

TEST_F(MatrixHeadRules, ChipNames) {
    // One endpoint with a display name and one without, which has to fall back on its uid.
    PatchEndpoint named{.uid = "mic", .displayName = "Mikro"};
    PatchEndpoint bare{.uid = "usb-42"};
    const PatchSnapshot::Chain chain{.id = UUID::random(), .name = "Stimme"};
    struct Case {
        Matrix::Row row;
        std::string name;
    };
    // A chain is called after its first member only if that member has a display name. With the
    // unnamed one first, the chain's own name is used, not the uid and not the second member's
    // name.
    const Case cases[] = {
        {{.kind = Matrix::Row::Kind::source, .source = named, .chain = {}, .members = {}}, "Mikro"},
        {{.kind = Matrix::Row::Kind::source, .source = bare, .chain = {}, .members = {}}, "usb-42"},
        {{.kind = Matrix::Row::Kind::chain, .source = {}, .chain = chain, .members = {named, bare}}, "Mikro"},
        {{.kind = Matrix::Row::Kind::chain, .source = {}, .chain = chain, .members = {bare, named}}, "Stimme"},
        {{.kind = Matrix::Row::Kind::chain, .source = {}, .chain = chain, .members = {}}, "Stimme"},
    };
    for (const auto& c : cases) EXPECT_EQ(Matrix::rowDisplayName(c.row), c.name);

    // The feed is the route from this row into the mix. Without one, the help offers to connect;
    // with one, it offers to disconnect.
    const Matrix::Chip off{.row = cases[0].row, .name = "Mikro", .feed = std::nullopt};
    EXPECT_EQ(off.help(), "Mikro in diesen Mix aufnehmen");
    EXPECT_EQ((Matrix::Chip{.row = cases[0].row, .name = "Mikro", .feed = RouteConfig{}}).help(),
              "Mikro spielt in diesen Mix — Klick trennt");
    EXPECT_EQ(Matrix::mixCountText(1), "1 Mix");
    EXPECT_EQ(Matrix::mixCountText(3), "3 Mixe");
    // Eight mixes are the limit: with seven there is room for one more, with eight there is none.
    EXPECT_TRUE(Matrix::canAddMix(7));
    EXPECT_FALSE(Matrix::canAddMix(8));
    // The argument is the current number of mixes. Seven stereo pairs use channels 1 to 14, so the
    // next one gets 15 and 16.
    EXPECT_EQ(Matrix::addMixHelp(7), "Neue Dado (Kanal 15 & 16) — geht als Treiber-Kanäle nach draußen (OBS/DAW)");
}

TEST_F(MatrixHeadRules, MasterBarLayout) {
    struct Case {
        int pairs;
        bool minimal, collapsed;
        std::size_t modules;
        double secondX, addX, height;
    };
    // Modules start at x = 26 and follow each other every 372 points, or 272 when minimal, with
    // the add button after the last. The height is 302 in full, 231 when minimal because 175
    // shrinks to 104, and 46 when collapsed. A collapsed bar has neither modules nor an add
    // button, whatever the number of pairs.
    const Case cases[] = {
        {1, false, false, 1, 0, 26 + 372, 12 + 22 + 8 + 175 + 6 + 22 + 6 + 39 + 12},
        {3, false, false, 3, 26 + 372, 26 + 3 * 372, 12 + 22 + 8 + 175 + 6 + 22 + 6 + 39 + 12},
        {2, true, false, 2, 26 + 272, 26 + 2 * 272, 12 + 22 + 8 + 104 + 6 + 22 + 6 + 39 + 12},
        {3, false, true, 0, 0, 0, 12 + 22 + 12},
    };
    for (const auto& c : cases) {
        const auto bar = Matrix::barLayout(c.pairs, c.minimal, c.collapsed);
        EXPECT_EQ(bar.modules.size(), c.modules) << c.pairs;
        EXPECT_EQ(bar.height, c.height) << c.pairs;
        EXPECT_EQ(bar.addX.has_value(), !c.collapsed);
        // With fewer than two modules, secondX is only a filler and is not compared.
        if (c.modules > 1) {
            EXPECT_EQ(bar.modules[1].x, c.secondX);
        }
        if (bar.addX) {
            EXPECT_EQ(*bar.addX, c.addX);
        }
        if (!bar.modules.empty()) {
            EXPECT_LT(bar.modules[0].footY, bar.modules[0].chipsY);
        }
    }
}

TEST_F(MatrixHeadRules, MixChipsMonitorsAndPairMenu) {
    auto store = patch(4);
    auto snapshot = PatchSnapshot::of(*store);
    // Each mix lists one chip per source, connected or not, which makes four.
    auto chips = Matrix::chips(snapshot, 1);
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_FALSE(chips[0].on());
    Matrix::toggleChip(*store, snapshot, chips[0], 1, {});
    snapshot = PatchSnapshot::of(*store);
    chips = Matrix::chips(snapshot, 1);
    ASSERT_TRUE(chips[0].on());
    EXPECT_EQ(chips[0].feed->toUID, kOwn);
    EXPECT_EQ(chips[0].feed->toPair, 1);
    // Joining mix 1 leaves the same source out of mix 0, as a chip stands for a route to one pair.
    EXPECT_FALSE(Matrix::chips(snapshot, 0)[0].on());
    EXPECT_EQ(Matrix::texts(Matrix::chipMenu(*store, snapshot, chips[0], 1, {})),
              (std::vector<std::string>{"Route öffnen", "Lautstärke auf 100 %", "Trennen"}));
    // Moves the gain away from 1.0, so that the reset below has something to do.
    store->setRouteGain(chips[0].feed->id, 2.0f);
    // The local has the same name as the fixture's member, so this-> is needed to reach the list
    // of played sounds.
    const int sounds = int(this->sounds.played.size());
    EXPECT_TRUE(Matrix::run(Matrix::chipMenu(*store, snapshot, chips[0], 1, {}), {"Lautstärke auf 100 %"}));
    EXPECT_EQ(store->document().route(chips[0].feed->id)->gain, 1.0f);
    // Resetting the gain plays no sound.
    EXPECT_EQ(int(this->sounds.played.size()), sounds);
    // The second chip is b, which has no route into this mix, so connecting is all its menu
    // offers.
    EXPECT_EQ(Matrix::texts(Matrix::chipMenu(*store, snapshot, Matrix::chips(snapshot, 1)[1], 1, {})),
              (std::vector<std::string>{"b verbinden"}));

    // Monitors: no target, then two in output order, each item switching its own route.
    auto monitor = Matrix::monitor(snapshot, 1);
    EXPECT_EQ(monitor.label(), "ABHÖREN → ZIEL WÄHLEN");
    EXPECT_EQ(monitor.help(), "Abhörziel wählen");
    EXPECT_EQ(monitor.symbol(), "headphones");
    // C is picked before A, yet the label further down reads A, C, so it follows the order of the
    // outputs and not of the clicks.
    EXPECT_TRUE(Matrix::run(Matrix::monitorTargetsMenu(*store, snapshot, 1), {"C"}));
    EXPECT_TRUE(Matrix::run(Matrix::monitorTargetsMenu(*store, PatchSnapshot::of(*store), 1), {"A"}));
    snapshot = PatchSnapshot::of(*store);
    monitor = Matrix::monitor(snapshot, 1);
    EXPECT_EQ(monitor.label(), "ABHÖREN → A, C");
    EXPECT_EQ(monitor.help(), "Abhören auf A, C");
    EXPECT_EQ(Matrix::texts(Matrix::monitorTargetsMenu(*store, snapshot, 1)), (std::vector<std::string>{"✓ A", "B", "✓ C"}));
    EXPECT_TRUE(Matrix::monitor(snapshot, 0).targets.empty());
    // The path includes the check mark, which is part of the item's title. Picking a checked
    // output removes that monitor and leaves C alone.
    EXPECT_TRUE(Matrix::run(Matrix::monitorTargetsMenu(*store, snapshot, 1), {"✓ A"}));
    EXPECT_EQ(Matrix::monitor(PatchSnapshot::of(*store), 1).label(), "ABHÖREN → C");

    // The pair menu: mix 0 ends with the gain reset; from mix 1 on the last mix can go, whichever asks.
    snapshot = PatchSnapshot::of(*store);
    const auto first = Matrix::texts(Matrix::pairMenu(*store, snapshot, 0, {}));
    EXPECT_EQ(first.back(), "Lautstärke auf 100 %");
    EXPECT_EQ(first[0], "Abhören auf");
    // An optional tells a callback that was not called from one called with an empty draft. Mix 1
    // has no name yet, so the draft is empty.
    std::optional<std::string> draft;
    EXPECT_TRUE(Matrix::run(Matrix::pairMenu(*store, snapshot, 1, [&](int, const std::string& d) { draft = d; }),
                            {"Umbenennen …"}));
    EXPECT_EQ(draft, "");
    EXPECT_TRUE(Matrix::run(Matrix::pairMenu(*store, snapshot, 0, {}), {"Stummschalten"}));
    EXPECT_TRUE(store->isPairMuted(kOwn, 0));
    EXPECT_TRUE(Matrix::find(Matrix::pairMenu(*store, PatchSnapshot::of(*store), 0, {}), {"Ton an"}));
    // Puts b into the fourth mix, number 3, so that the mix about to be removed has a route
    // leading to it.
    Matrix::toggleChip(*store, PatchSnapshot::of(*store), Matrix::chips(PatchSnapshot::of(*store), 3)[1], 3, {});
    ASSERT_TRUE(Matrix::chips(PatchSnapshot::of(*store), 3)[1].on());
    // Asked from mix 1, the entry removes mix 3, the last one, and not the mix whose menu it is.
    EXPECT_TRUE(Matrix::run(Matrix::pairMenu(*store, PatchSnapshot::of(*store), 1, {}), {"Letzten Mix entfernen"}));
    snapshot = PatchSnapshot::of(*store);
    EXPECT_EQ(Matrix::pairCount(snapshot), 3);
    // What went to the removed mix rests, to play again should the mix come back.
    for (std::size_t i = 0; i < snapshot.routes.size(); ++i) {
        // The plan's rests run parallel to the routes, so one index serves both lists.
        const auto& r = snapshot.routes[i];
        if (r.toUID == kOwn && r.toPair == 3) {
            EXPECT_EQ(snapshot.plan.rests[i], Routing::Rest::pairGone);
        }
    }
}

}  // namespace
}  // namespace fw
