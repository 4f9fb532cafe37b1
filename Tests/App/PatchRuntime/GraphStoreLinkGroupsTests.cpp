// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "App/Support/GraphStoreFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using GroupKind = LinkGroup::Kind;
using Sound = AppSoundFeedback::Event;
using Members = std::vector<std::string>;

// Drives the link group edits of a GraphStore and checks them from three sides: the stored
// membership and settings, the routing planned from the document, and the level that reaches a
// speaker while the engine runs. Most tests start from the fixture's store, whose mutation hook
// counts committed edits, and compare that count and the recorded sounds with what each edit
// should cause. The table-driven tests run their rows in order on one store, so a row starts from
// the state the row before it left. The last test builds its own patch on simulated hardware and
// advances virtual time before measuring again.
const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000003");
// Holds the UUID of kPatch behind the prefix, so the two constants must change together; the tests
// rely on this uid naming the patch's own device.
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000003";
const UUID kGroupA = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000A1");
const UUID kGroupB = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000A2");
const UUID kOutputs = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000A3");
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sources a, b, c and a program; outputs spk, hp and the own device; source groups A = {a, b} and
// B = {}, output group O = {}.
class GraphStoreLinkGroups : public test::GraphStoreTest {
protected:
    std::unique_ptr<GraphStore> groupedStore(std::vector<RouteConfig> routes = {}) {
        PatchEndpoint hp = device("hp");
        // A second pair is needed because a route below goes to pair 1 of hp.
        hp.pairCount = 2;
        auto store = makeStore(PatchConfig{
            .id = kPatch,
            .name = "Gruppen",
            .sources = {device("a"), device("b"), device("c"), program("org.example.player")},
            .sinks = {device("spk"), hp, device(kOwn)},
            .routes = std::move(routes),
            .routesMigrated = true,
            .linkGroups = {
                LinkGroup{.id = kGroupA, .name = "A", .kind = GroupKind::source, .memberUIDs = {"a", "b"}},
                LinkGroup{.id = kGroupB, .name = "B", .kind = GroupKind::source},
                LinkGroup{.id = kOutputs, .name = "O", .kind = GroupKind::sink}}});
        // Installed after construction, so only later edits count. The hook captures the fixture,
        // which outlives the stores because they are locals of the test bodies.
        store->setOnMutation([this] { ++mutations; });
        return store;
    }

    // A missing group yields a placeholder instead of an empty list, so a group that was wrongly
    // deleted can't pass for one that merely lost its members.
    static Members members(const GraphStore& store, const UUID& id) {
        for (const auto& g : store.linkGroups())
            if (g.id == id) return g.memberUIDs;
        return {"(no group)"};
    }

    // The reference points into the store's own list, so look the group up again after an edit
    // instead of keeping it. An unknown id throws, as there is nothing to refer to.
    static const LinkGroup& group(const GraphStore& store, const UUID& id) {
        for (const auto& g : store.linkGroups())
            if (g.id == id) return g;
        throw std::logic_error("no such group");
    }

    int mutations = 0;
};

TEST_F(GraphStoreLinkGroups, AUidJoinsOneGroupOfItsKindAndLeavesTheOthers) {
    auto store = groupedStore();
    const auto groups = [&] {
        std::string text;
        for (const auto& [name, id] : {std::pair{"A", kGroupA}, {"B", kGroupB}, {"O", kOutputs}}) {
            text += std::string(text.empty() ? "" : " ") + name + "=";
            // A text ending in "=" means that no member has been written for this group yet, so
            // the first uid gets no comma: "B=" becomes "B=a", then "B=a,b".
            for (const auto& uid : members(*store, id)) text += (text.back() == '=' ? "" : ",") + uid;
        }
        return text;
    };
    using Edit = std::function<void(GraphStore&)>;
    const auto add = [](UUID group, std::string uid) -> Edit {
        // Captures by copy, because the edit runs long after this factory's parameters are gone.
        return [=](GraphStore& s) { s.addToLinkGroup(group, uid); };
    };
    const auto remove = [](std::string uid) -> Edit {
        return [=](GraphStore& s) { s.removeFromLinkGroup(uid); };
    };
    const std::string player = "org.example.player";
    // The order of the rows matters: b is the last member of A only because a moved to B one row
    // earlier. Rejected edits must leave both the text and the mutation count untouched.
    const struct {
        const char* what;
        Edit edit;
        std::string groups;
        bool committed;
    } steps[] = {
        {"an output into a source group", add(kGroupB, "hp"), "A=a,b B= O=", false},
        {"a source into an output group", add(kOutputs, "a"), "A=a,b B= O=", false},
        {"the own device into an output group", add(kOutputs, kOwn), "A=a,b B= O=", false},
        {"a uid of nothing", add(kGroupB, "nobody"), "A=a,b B= O=", false},
        {"a group that is not there", add(UUID::random(), "c"), "A=a,b B= O=", false},
        {"an output into the output group", add(kOutputs, "hp"), "A=a,b B= O=hp", true},
        {"a program into a source group", add(kGroupB, player), "A=a,b B=" + player + " O=hp", true},
        {"a member moves", add(kGroupB, "a"), "A=b B=" + player + ",a O=hp", true},
        {"the last member moves; its group stays", add(kGroupB, "b"), "A= B=" + player + ",a,b O=hp", true},
        {"a member again", add(kGroupB, "a"), "A= B=" + player + ",a,b O=hp", false},
        {"a member leaves", remove(player), "A= B=a,b O=hp", true},
        {"a uid in no group leaves", remove("c"), "A= B=a,b O=hp", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        mutations = 0;
        step.edit(*store);
        EXPECT_EQ(groups(), step.groups);
        // A move takes a uid out of one group and puts it into another, yet must commit as a
        // single mutation.
        EXPECT_EQ(mutations, step.committed ? 1 : 0);
    }
    EXPECT_TRUE(sounds.played.empty());
}

// A source group's members share their cables: each is heard where any member's route goes (its own route
// where it has one), nothing is copied, and what a member heard of the group's goes as it leaves.
TEST_F(GraphStoreLinkGroups, ASourceGroupsMembersAreHeardWhereEachOthersRoutesGo) {
    auto store = groupedStore({
        RouteConfig{.fromSource = "a", .toUID = "spk"},
        RouteConfig{.fromSource = "b", .toUID = "hp", .toPair = 1, .gain = 0.5f},
        RouteConfig{.fromSource = "c", .toUID = "hp"},
    });
    const auto heard = [&] {
        std::vector<std::string> result;
        const auto plan = Routing::plan(store->document());
        for (const auto& way : plan.ways) {
            // The plan refers to a route by its index in the store's list. The source of the way
            // may differ from the route's own source, which is why the text shows both.
            const RouteConfig& r = store->routes()[way.route];
            result.push_back(way.source.value_or("-") + "→" + r.toUID + ":" + std::to_string(r.toPair) + " by " +
                             r.fromSource.value_or("-"));
        }
        // Sorting keeps the expectations independent of the order in which the plan lists its
        // ways.
        std::sort(result.begin(), result.end());
        return result;
    };
    const auto routes = store->routes();
    // Two members sharing two routes give four ways, and c, still outside the group, adds its own.
    EXPECT_THAT(heard(), ElementsAre("a→hp:1 by b", "a→spk:0 by a", "b→hp:1 by b", "b→spk:0 by a", "c→hp:0 by c"));

    store->addToLinkGroup(kGroupA, "c");
    // With c in the group, three members share three routes, which gives nine ways.
    EXPECT_THAT(heard(), ElementsAre("a→hp:0 by c", "a→hp:1 by b", "a→spk:0 by a", "b→hp:0 by c", "b→hp:1 by b",
                                     "b→spk:0 by a", "c→hp:0 by c", "c→hp:1 by b", "c→spk:0 by a"));
    store->removeFromLinkGroup("a");
    // Once a has left, it keeps only its own route, while b and c share their two: one way plus
    // four.
    EXPECT_THAT(heard(), ElementsAre("a→spk:0 by a", "b→hp:0 by c", "b→hp:1 by b", "c→hp:0 by c", "c→hp:1 by b"));
    // Sharing exists only in the plan; joining and leaving must not write to the stored routes.
    EXPECT_EQ(store->routes(), routes);
}

TEST_F(GraphStoreLinkGroups, GainMuteAndNameOfAGroup) {
    auto store = groupedStore();
    const auto groupA = [&] {
        const LinkGroup& a = group(*store, kGroupA);
        return fmt::format("{} {} {}", a.gain, a.muted ? "stumm" : "an", a.name);
    };
    using Edit = std::function<void(GraphStore&)>;
    const auto gain = [](float g) -> Edit { return [=](GraphStore& s) { s.setLinkGroupGain(kGroupA, g); }; };
    const auto mute = [](bool m) -> Edit { return [=](GraphStore& s) { s.setLinkGroupMuted(kGroupA, m); }; };
    const auto name = [](std::string n) -> Edit {
        return [=](GraphStore& s) { s.renameLinkGroup(kGroupA, n); };
    };
    // Each edit gets an id that no group has. The size check at the end of the test also covers
    // the removal.
    const Edit elsewhere = [](GraphStore& s) {
        s.setLinkGroupGain(UUID::random(), 1);
        s.setLinkGroupMuted(UUID::random(), true);
        s.toggleLinkGroupMuted(UUID::random());
        s.renameLinkGroup(UUID::random(), "X");
        s.removeLinkGroup(UUID::random());
    };
    // Values are normalised before they are compared: 3 becomes 2, NaN becomes 0, and -4 then also
    // becomes 0, which equals the current gain and so causes neither sound nor mutation. Names are
    // likewise trimmed first, and one that ends up blank is ignored.
    const struct {
        const char* what;
        Edit edit;
        std::string groupA;
        int ticks;
        int hooks;
    } steps[] = {
        {"a gain past the range", gain(3), "2 an A", 1, 1},
        {"a gain that is not a number", gain(kNaN), "0 an A", 1, 1},
        {"the same gain", gain(-4), "0 an A", 0, 0},
        {"muted", mute(true), "0 stumm A", 0, 1},
        {"muted again", mute(true), "0 stumm A", 0, 0},
        {"toggled", [](GraphStore& s) { s.toggleLinkGroupMuted(kGroupA); }, "0 an A", 0, 1},
        {"a name trimmed of every kind of space", name("\u00a0 Sprecher\t\n"), "0 an Sprecher", 0, 1},
        {"the same name", name(" Sprecher "), "0 an Sprecher", 0, 0},
        {"a blank name", name(" \n\u2028"), "0 an Sprecher", 0, 0},
        {"a group that is not there", elsewhere, "0 an Sprecher", 0, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        mutations = 0;
        sounds.played.clear();
        step.edit(*store);
        EXPECT_EQ(groupA(), step.groupA);
        // Only gain changes tick; mute and rename commit silently. The parentheses matter, as they
        // build a vector of that many equal events.
        EXPECT_EQ(sounds.played, std::vector<Sound>(step.ticks, Sound::volumeChanged));
        EXPECT_EQ(mutations, step.hooks);
    }
    EXPECT_EQ(store->linkGroups().size(), 3u);
}

TEST_F(GraphStoreLinkGroups, ANewGroupIsNumberedAfterTheGroupsOfItsKind) {
    auto store = groupedStore();
    // Puts hp into the existing output group, so that creating a group with hp has to move it. The
    // counter is reset afterwards to leave this step out.
    store->addToLinkGroup(kOutputs, "hp");
    mutations = 0;
    // Groups A and B already exist, so the new source group gets number 3; the output groups count
    // separately and continue at 2.
    const UUID sources = store->createLinkGroup(GroupKind::source, std::nullopt, {});
    const UUID outputs = store->createLinkGroup(GroupKind::sink, std::nullopt, {"spk", "a", kOwn, "hp"});
    // A name given at creation is kept with its spaces, whereas renaming trims it.
    const UUID named = store->createLinkGroup(GroupKind::sink, std::string("  Monitore "), {});
    ASSERT_EQ(store->linkGroups().size(), 6u);
    EXPECT_EQ(group(*store, sources).name, "Quellen-Gruppe 3");
    EXPECT_EQ(group(*store, outputs).name, "Ausgangs-Gruppe 2");
    EXPECT_EQ(group(*store, named).name, "  Monitore ");
    // Only the members of its kind join; those of the existing output group move over.
    EXPECT_THAT(group(*store, outputs).memberUIDs, ElementsAre("spk", "hp"));
    EXPECT_THAT(members(*store, kOutputs), IsEmpty());
    EXPECT_FLOAT_EQ(group(*store, outputs).gain, 1);
    EXPECT_FALSE(group(*store, outputs).muted);
    EXPECT_EQ(store->linkGroups().back().id, named);
    // Three groups plus the two members spk and hp make five.
    EXPECT_EQ(mutations, 5);  // once per group and once per member that joined

    store->removeLinkGroup(outputs);
    EXPECT_EQ(store->linkGroups().size(), 5u);
    EXPECT_EQ(store->document().linkGroup("spk"), std::nullopt);
    // Removing a group commits once, however many members it releases.
    EXPECT_EQ(mutations, 6);
}

// On a running patch: micA plays 1 kHz, micB 1.5 kHz, and only micA is cabled to the speaker.
TEST_F(GraphStoreLinkGroups, GroupedSourcesShareGainMuteAndCablesWhileThePatchRuns) {
    addDevice(inputDevice("micA"));
    addDevice(inputDevice("micB"));
    addDevice(outputDevice("spk"));
    // The two frequencies differ, so the signals add by power and the expected level can be
    // computed with a hypotenuse.
    hardware.setInputSignal("micA", SimulatedSignal::sine(1000, 0.5f));
    hardware.setInputSignal("micB", SimulatedSignal::sine(1500, 0.5f));
    PatchEndpoint micB = device("micB");
    micB.gainL = micB.gainR = 0.5f;
    auto store = makeStore(PatchConfig{.id = kPatch,
                                       .name = "Live",
                                       .sources = {device("micA"), micB},
                                       .sinks = {device("spk")},
                                       .routes = {RouteConfig{.fromSource = "micA", .toUID = "spk"}}});
    publishOwnDevice(*store);
    showDevices(*store);
    start(*store);
    ASSERT_TRUE(store->isRunning());
    // Kept for comparison at the end: none of the group edits may replace the running engine.
    const PatchEngine* engine = store->engine();
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);

    // Takes the gains of micA and micB. For 1 and 0.5 the result is about 1.118 times the level of
    // micA alone.
    const auto both = [](float a, float b) { return kSineRMS * std::hypot(a, b); };
    const UUID id = store->createLinkGroup(GroupKind::source, std::nullopt, {"micA", "micB"});
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), both(1, 0.5f), 3e-3f);  // micB got micA's cable

    store->setLinkGroupGain(id, 0.5f);
    VirtualTime::advance(200ms);
    // The group gain multiplies each member's own gain: 1 × 0.5 = 0.5 for micA and 0.5 × 0.5 =
    // 0.25 for micB.
    EXPECT_NEAR(level("spk", 0), both(0.5f, 0.25f), 3e-3f);
    store->setLinkGroupMuted(id, true);
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spk", 0), 1e-5f);

    // Without the group each plays at its own gain again, by its own cables.
    store->removeLinkGroup(id);
    VirtualTime::advance(200ms);
    // The group was still muted when it was removed, so its mute must go with it. micB has no
    // cable of its own and falls silent, leaving micA at full level.
    EXPECT_NEAR(level("spk", 0), kSineRMS, 3e-3f);
    EXPECT_THAT(store->linkGroups(), IsEmpty());
    EXPECT_EQ(store->engine(), engine);
}

}  // namespace
}  // namespace fw
