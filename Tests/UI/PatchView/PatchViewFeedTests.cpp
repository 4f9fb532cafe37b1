// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "App/PatchRuntime/GraphStore.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "UI/PatchView/PatchViewFeed.hpp"

// The one feed every view of a patch binds to, against a patch store on the simulated hardware: each
// operation told as the elements it touches, and the snapshot following it.

namespace fw {
namespace {

using ElementKind = ElementRef::Kind;

class PatchViewFeedTest : public test::GraphStoreTest {
protected:
    PatchViewFeedTest() {
        for (const char* uid : {"mic", "mic2"}) addDevice(inputDevice(uid));
        for (const char* uid : {"spk", "spk2"}) addDevice(outputDevice(uid));
    }

    std::unique_ptr<GraphStore> patch() {
        auto store = makeStore(PatchConfig{.id = id, .name = "P", .sources = {device("mic"), device("mic2")},
                                           .sinks = {device("spk"), device("spk2")}, .routesMigrated = true});
        showDevices(*store);
        // As a patch stands once the program has shown it: its own device published, its devices'
        // controls read. Every patch here has one id, so the driver lists one device for them all.
        if (!std::exchange(published, true)) publishOwnDevice(*store);
        store->refresh();
        return store;
    }

    const UUID id = UUID::random();
    bool published = false;

    static std::string kindName(ElementKind kind) {
        static constexpr const char* names[] = {"source", "output", "chain", "lane", "group", "route"};
        return names[static_cast<int>(kind)];
    }

    /// A change in one line, routes left out: "+source:mic ~output:spk >source:mic2 ~lane:1 *chain"; the
    /// own device's output is "output:own".
    static std::string describe(const ViewChange& change) {
        std::string text;
        const auto add = [&](const char* sign, const std::set<ElementRef>& elements) {
            for (const auto& e : elements) {
                if (e.kind == ElementKind::route) continue;
                const bool byUID = e.kind == ElementKind::source || e.kind == ElementKind::output;
                const std::string uid = e.uid.starts_with("FW-") ? "own" : e.uid;
                text += (text.empty() ? "" : " ") + (sign + kindName(e.kind)) + (byUID ? ":" + uid : "") +
                        (e.kind == ElementKind::lane ? ":" + std::to_string(e.pair) : "");
            }
        };
        add("+", change.added);
        add("-", change.removed);
        add("~", change.updated);
        add(">", change.moved);
        for (const ElementKind kind : change.everyOf) text += (text.empty() ? "*" : " *") + kindName(kind);
        return text;
    }
};

TEST_F(PatchViewFeedTest, EachOperationNamesTheElementsItTouches) {
    struct Row {
        const char* what;
        std::function<void(GraphStore&)> operation;
        std::string told;
    };
    const Row rows[] = {
        {"a fader", [](GraphStore& s) { s.setSourceGain("mic", 0.5f); }, {"~source:mic"}},
        // Two cards swapped places in the list and so in the grid: both stand elsewhere.
        {"a source moved", [](GraphStore& s) { s.moveSource(0, 1); }, {">source:mic >source:mic2"}},
        {"an output moved", [](GraphStore& s) { s.moveSink("spk2", "spk"); }, {">output:spk >output:spk2"}},
        {"an output removed", [](GraphStore& s) { s.removeSink("spk2"); }, {"-output:spk2"}},
        {"running", [](GraphStore& s) { start(s); }, {"*source *output *chain *lane *group"}},
        // Values of an element, told apart from its moving somewhere else: into a chain, a link group, a
        // column of the card grid, or a group folding; lanes come with the own device's pair count.
        {"a lane's gain", [](GraphStore& s) { s.setPairGain(s.ownDeviceUID(), 0, 0.5f); }, {"~output:own ~lane:0"}},
        {"into a chain",
         [](GraphStore& s) {
             s.addChain();
             s.setSourceChain("mic", s.chains().back().id);
         },
         {"~source:mic ~chain >source:mic"}},
        {"a group made", [](GraphStore& s) { s.createLinkGroup(LinkGroup::Kind::source, "G", {"mic", "mic2"}); },
         {"+group >source:mic >source:mic2"}},
        {"a group folded",
         [](GraphStore& s) {
             const UUID group = s.createLinkGroup(LinkGroup::Kind::source, "G", {"mic"});
             s.setCollapsedLinkGroups({group});
         },
         {">group"}},
        // A lane more: the outputs outside the lanes move on past it, and none of them joins it.
        {"a lane more",
         [](GraphStore& s) { s.setSinkPairCount(s.ownDeviceUID(), 2); },
         {"+lane:1 ~output:own >output:spk >output:spk2"}},
        // The card moved changes; the one without a column of its own slides into the place it left, and
        // every card keeps its lane.
        {"a card to another column", [](GraphStore& s) { s.placeCard(ElementRef::output("spk"), 4); },
         {">output:spk >output:spk2"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto store = patch();
        PatchViewFeed feed(*store);
        std::vector<std::string> told;
        const auto watching = feed.changed.connect([&](const ViewChange& c) { told.push_back(describe(c)); });
        row.operation(*store);
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), row.told);
    }
}

// The snapshot is taken again after a change, so a view reading it in its handler sees the new order.
TEST_F(PatchViewFeedTest, TheSnapshotFollowsEachChange) {
    auto store = patch();
    PatchViewFeed feed(*store);
    EXPECT_EQ(feed.snapshot().sources.front().uid, "mic");
    std::string first;
    bool reordered = false;
    const auto watching = feed.changed.connect([&](const ViewChange& change) {
        reordered = change.rearranged(ElementKind::source);
        first = feed.snapshot().sources.front().uid;
    });
    store->moveSource(0, 1);
    EXPECT_TRUE(reordered);
    EXPECT_EQ(first, "mic2");
    EXPECT_EQ(feed.snapshot().key(PortRef::out(ElementRef::source("mic"))), "src1.out");
}

// A view that answers a change with an edit of its own hears of that edit inside the first telling:
// the snapshot it read before stays readable until the first telling ends, and then shows both.
TEST_F(PatchViewFeedTest, ASnapshotReadDuringATellingOutlivesAnEditMadeInIt) {
    auto store = patch();
    PatchViewFeed feed(*store);
    std::vector<std::string> seen;
    bool answered = false;
    const auto watching = feed.changed.connect([&](const ViewChange&) {
        const PatchSnapshot& before = feed.snapshot();
        if (!std::exchange(answered, true)) store->removeSource("mic2");
        for (const PatchEndpoint& source : before.sources) seen.push_back(source.uid);
    });
    store->setSourceGain("mic", 0.5f);
    EXPECT_EQ(seen, (std::vector<std::string>{"mic", "mic", "mic2"}));
    EXPECT_EQ(feed.snapshot().sources.size(), 1u);
    EXPECT_EQ(feed.snapshot().sources.front().gainL, 0.5f);
}

// A receiver that the discovery lists or drops is no change of the store: the feed tells its output alone,
// and the snapshot says whether it is present.
TEST_F(PatchViewFeedTest, AnAirPlayOutputFollowsTheDiscovery) {
    auto store = patch();
    store->addAirPlaySink("AA11", "Küche");
    Signal<> listChanged;
    PatchViewFeed feed(*store, listChanged);
    std::vector<std::string> told;
    const auto watching = feed.changed.connect([&](const ViewChange& c) { told.push_back(describe(c)); });
    EXPECT_FALSE(feed.snapshot().presentAirPlay.contains("airplay:AA11"));
    listChanged();
    EXPECT_TRUE(told.empty()) << "nothing came or went";
    airPlay.resolve("AA11", {"10.0.0.7", 7000});
    listChanged();
    EXPECT_EQ(told, std::vector<std::string>{"~output:airplay:AA11"});
    EXPECT_TRUE(feed.snapshot().presentAirPlay.contains("airplay:AA11"));
    airPlay.forget("AA11");
    listChanged();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.back(), "~output:airplay:AA11");
    EXPECT_FALSE(feed.snapshot().presentAirPlay.contains("airplay:AA11"));
}

}  // namespace
}  // namespace fw
