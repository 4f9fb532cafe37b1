// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>

#include "App/Support/GraphStoreFixture.hpp"
#include "Foundation/UserDefaults.hpp"
#include "UI/PatchView/PatchSnapshot.hpp"
#include "UI/SidePanel/SidePanelRules.hpp"

// The inspector's names, header texts, rename, body height and dial arithmetic, read from a patch on
// the simulated hardware.

namespace fw {
namespace {

using namespace SidePanelRules;

// The last two hex digits tell the fixed ids apart: 10 is the patch, 11 the chain, 12 and 13 the
// two groups. Routes use a separate block ending in 07xx. Each parse result is dereferenced
// unchecked, so an edited literal must remain a well-formed UUID.
const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000610");
// Uid of the patch's own device: "FW-" followed by the text of kPatch. The two literals must
// change together, because the lane and STREAM-MIX expectations look the own device up by this
// string.
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000610";
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000611");
const UUID kGroup = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000612");
const UUID kSinkGroup = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000613");

// Builds one route for the fixture. The id must be exactly two hex digits, which complete the ten
// already present in the last UUID group, so "01" gives ...000000000701. At most one of source,
// chain and pair needs to be set; route 02 sets source and chain together to show which one names
// the route.
RouteConfig route(std::string id, std::optional<std::string> source, std::optional<UUID> chain, std::optional<int> pair,
                  std::string to, int toPair = 0, float gain = 1) {
    RouteConfig r;
    r.id = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000007" + id);
    r.fromSource = std::move(source);
    r.fromChain = chain;
    r.fromPair = pair;
    r.toUID = std::move(to);
    r.toPair = toPair;
    r.gain = gain;
    return r;
}

// Each test gets its own store holding one patch whose entries differ in what can name them. The
// source mic and the sink spk have both a device and a stored name, usb and shure only a device,
// absent only a stored name, and gone neither.
class SidePanelRulesTest : public test::GraphStoreTest {
protected:
    SidePanelRulesTest() {
        addDevice(inputDevice("mic", 2));
        auto usb = inputDevice("usb");
        usb.name = "USB Mikrofon";
        addDevice(usb);
        auto shure = inputDevice("shure");
        shure.name = "Shure MV7";
        addDevice(shure);
        addDevice(outputDevice("spk"));
        PatchEndpoint named = device("mic");
        named.displayName = "Stimme";
        PatchEndpoint app = program("org.example.player7");
        // No device is added for this uid and no display name is set, so the rules have only the
        // uid itself to work with.
        PatchEndpoint gone = device("gone");
        PatchEndpoint tinted = device("usb");
        PatchEndpoint speaker = device("spk");
        speaker.displayName = "Lautsprecher";
        // The counterpart of spk: a stored name without a device, which makes outputName fall
        // through to "Kopfhörer".
        PatchEndpoint absent = device("absent");
        absent.displayName = "Kopfhörer";
        // The routes cover one origin each: 01 a source, 02 a source plus chain, 03 a source
        // without device, 04 a lane, 05 no origin and a target that is not among the sinks, 06 the
        // own device as target. Gains matter in 01 and 06, whose percentages the header test
        // reads. Group order matters too, since tests index linkGroups() with 0 for Band and 1 for
        // Boxen.
        store = makeStore(PatchConfig{
            .id = kPatch,
            .name = "P",
            .sources = {named, app, gone, tinted, device("shure")},
            .sinks = {speaker, absent, PatchEndpoint{.uid = kOwn, .pairCount = 2}},
            .chains = {PatchConfig::Chain{.id = kChain, .name = "Kette"}},
            .routes = {route("01", "mic", std::nullopt, std::nullopt, "spk", 0, 0.125f),
                       route("02", "mic", kChain, std::nullopt, "spk"),
                       route("03", "gone", std::nullopt, std::nullopt, "absent"),
                       route("04", std::nullopt, std::nullopt, 1, "spk"),
                       route("05", std::nullopt, std::nullopt, std::nullopt, "nowhere"),
                       route("06", "shure", std::nullopt, std::nullopt, kOwn, 0, -1)},
            .routesMigrated = true,
            .laneRoutesMigrated = true,
            .linkGroups = {LinkGroup{.id = kGroup, .name = "Band", .kind = LinkGroup::Kind::source,
                                     .memberUIDs = {"mic", "gone", "usb"}},
                           LinkGroup{.id = kSinkGroup, .name = "Boxen", .kind = LinkGroup::Kind::sink, .memberUIDs = {}}}});
        showDevices(*store);
        // The taper setting lives in the shared defaults rather than in the store, so a value left
        // over from elsewhere would change the percentages expected here.
        UserDefaults::standard().remove("gainTaperLinear");
    }
    // The header test switches the linear taper on; clearing it here keeps that from reaching
    // whichever test runs next.
    ~SidePanelRulesTest() override { UserDefaults::standard().remove("gainTaperLinear"); }

    const RouteConfig& routeNamed(const std::string& id) const {
        for (const auto& r : store->routes())
            if (r.id == *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000007" + id)) return r;
        // Throwing turns a mistyped id into a failed test, as there is no route to return a
        // reference to.
        throw std::runtime_error("no route " + id);
    }
    ElementRef routeRef(const std::string& id) const { return ElementRef::route(routeNamed(id).id); }
    /// The patch as the inspector reads it now.
    PatchSnapshot patch() const { return PatchSnapshot::of(*store); }

    std::unique_ptr<GraphStore> store;
};

TEST_F(SidePanelRulesTest, RouteEndsAreNamedByChainSourceLaneOrTheirFallbacks) {
    const std::string pairOne = store->pairName(kOwn, 1);
    const std::vector<std::pair<std::string, std::string>> origins = {
        {"01", "Stimme"},  // the stored name wins over the device's
        {"02", "Kette"},   // the chain wins over the source
        {"03", "gone"},    // neither a stored name nor a device: the uid
        {"04", pairOne},   // a lane: the store's name of the pair
        {"05", "Route"},
    };
    for (const auto& [id, name] : origins) EXPECT_EQ(routeSourceName(routeNamed(id), patch()), name) << id;

    EXPECT_EQ(outputName("spk", patch()), "spk") << "the device's name wins over the stored one";
    EXPECT_EQ(outputName("absent", patch()), "Kopfhörer");
    EXPECT_EQ(outputName("nowhere", patch()), "Output");
    EXPECT_EQ(routeTargetName(routeNamed("06"), patch()), "STREAM-MIX") << "a lane of the own device";
    // Works on a copy, so the store keeps its route 02. The copy still carries the source mic, yet
    // the expected name is "Filter": a chain id that matches nothing does not fall back to the
    // source.
    RouteConfig missingChain = routeNamed("02");
    missingChain.fromChain = UUID::random();
    EXPECT_EQ(routeSourceName(missingChain, patch()), "Filter");
}

TEST_F(SidePanelRulesTest, TheHeaderReadsTitleAndSubtitleBySelection) {
    struct Case {
        ElementRef selection;
        std::string title;
        std::string subtitle;
    };
    // Lookups that miss end in a generic title, and the subtitle separates the cases: gone is in
    // the patch without a device, unknown is not in the patch at all. A lane's pair index counts
    // from 0, so pair 1 covers channels 3 and 4. The last two rows create their groups while the
    // table is being built, before the loop takes its first snapshot. Band counts 3 members
    // although gone has no device.
    const std::vector<Case> cases = {
        {ElementRef::source("mic"), "Stimme", "2 ch · 48000 Hz"},
        {ElementRef::source("usb"), "USB Mikrofon", "1 ch · 48000 Hz"},
        {ElementRef::source("org.example.player7"), "Quelle", "PROGRAMM-AUDIO"},
        {ElementRef::source("gone"), "Quelle", "GERÄT NICHT VERBUNDEN"},
        {ElementRef::source("unknown"), "Quelle", "SOURCE"},
        {ElementRef::chain(kChain), "Kette", "FILTER · 0 EFFEKTE"},
        {ElementRef::chain(UUID::random()), "Filter", "FILTER · 0 EFFEKTE"},
        {ElementRef::lane(1), store->pairName(kOwn, 1), "CHANNELS · KANAL 3 & 4"},
        {ElementRef::output("spk"), "spk", "OUTPUT · ROUTING & MIX"},
        {ElementRef::output("absent"), "Kopfhörer", "OUTPUT · ROUTING & MIX"},
        {ElementRef::output("nowhere"), "Output", "OUTPUT · ROUTING & MIX"},
        {routeRef("01"), "Stimme → spk", "ROUTE · L+R · 50 %"},
        {routeRef("06"), "Shure MV7 → STREAM-MIX", "ROUTE · L+R · 0 %"},
        {ElementRef::route(UUID::random()), "Route", "ROUTE"},
        {ElementRef::group(kGroup), "Band", "GRUPPE · 3 QUELLEN"},
        {ElementRef::group(kSinkGroup), "Boxen", "GRUPPE · 0 AUSGÄNGE"},
        {ElementRef::group(UUID::random()), "Gruppe", "GRUPPE"},
        {ElementRef::group(store->createLinkGroup(LinkGroup::Kind::source, "Solo", {"shure"})), "Solo",
         "GRUPPE · 1 QUELLE"},
        {ElementRef::group(store->createLinkGroup(LinkGroup::Kind::sink, "Eins", {"spk"})), "Eins", "GRUPPE · 1 AUSGANG"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(title(c.selection, patch()), c.title) << c.title;
        EXPECT_EQ(subtitle(c.selection, patch()), c.subtitle) << c.title;
    }

    store->updateRoute(routeNamed("01").id, "left", std::nullopt, std::nullopt, std::nullopt);
    // The same stored gain of 0.125 now reads differently. With the setting absent it shows as 50
    // %, in line with 0.5 cubed being 0.125; linear gives 12.5, rounded up to 13 %.
    UserDefaults::standard().set("gainTaperLinear", true);
    EXPECT_EQ(subtitle(routeRef("01"), patch()), "ROUTE · LEFT · 13 %");
}

TEST_F(SidePanelRulesTest, SourceSymbolsFollowTheDeviceNameInOrder) {
    EXPECT_EQ(sourceSymbol(patch(), "usb"), "cable.connector") << "usb is tested before mic";
    EXPECT_EQ(sourceSymbol(patch(), "shure"), "mic.fill");
    EXPECT_EQ(sourceSymbol(patch(), "mic"), "mic.fill");
    EXPECT_EQ(sourceSymbol(patch(), "org.example.player7"), "app.badge");
    // A source the patch lists but no device backs gets the question mark, while a uid foreign to
    // the patch gets the plain waveform.
    EXPECT_EQ(sourceSymbol(patch(), "gone"), "questionmark.circle");
    EXPECT_EQ(sourceSymbol(patch(), "unknown"), "waveform");
}

TEST_F(SidePanelRulesTest, TheHeaderRenamesChainsLanesAndGroupsTrimmed) {
    EXPECT_TRUE(commitRename(ElementRef::chain(kChain), patch(), *store, "  Neu \n"));
    EXPECT_EQ(store->chains()[0].name, "Neu");
    EXPECT_FALSE(commitRename(ElementRef::chain(kChain), patch(), *store, "   ")) << "blank";
    // Relies on the first rename having gone through: patch() takes a new snapshot, in which the
    // chain is already called "Neu".
    EXPECT_FALSE(commitRename(ElementRef::chain(kChain), patch(), *store, "Neu")) << "unchanged";
    EXPECT_FALSE(commitRename(routeRef("01"), patch(), *store, "Anders")) << "routes are not renamed";
    EXPECT_FALSE(commitRename(ElementRef::source("mic"), patch(), *store, "Anders"));

    // Read before any lane rename, while the store still answers with the default.
    const std::string defaultName = store->pairName(kOwn, 1);
    EXPECT_FALSE(commitRename(ElementRef::lane(1), patch(), *store, defaultName)) << "the default name is not stored";
    EXPECT_TRUE(commitRename(ElementRef::lane(1), patch(), *store, "Podcast"));
    EXPECT_EQ(title(ElementRef::lane(1), patch()), "Podcast");
    EXPECT_TRUE(commitRename(ElementRef::group(kGroup), patch(), *store, " Chor "));
    EXPECT_EQ(store->linkGroups()[0].name, "Chor");
}

TEST_F(SidePanelRulesTest, GroupMembersAreNamedAndCandidatesAreTheUngroupedOfTheSide) {
    const auto band = std::optional(store->linkGroups()[0]);
    EXPECT_EQ(memberName(patch(), band, "mic"), "Stimme");
    EXPECT_EQ(memberName(patch(), band, "usb"), "USB Mikrofon");
    EXPECT_EQ(memberName(patch(), band, "gone"), "gone");
    // The patch's sources are mic, player7, gone, usb and shure; taking out Band's three members
    // leaves two, compared in patch order.
    EXPECT_EQ(candidates(patch(), band), (std::vector<std::string>{"org.example.player7", "shure"}));

    const auto boxes = std::optional(store->linkGroups()[1]);
    // The opposite priority to outputName, which calls the same sink "spk" after its device.
    EXPECT_EQ(memberName(patch(), boxes, "spk"), "Lautsprecher") << "a member's stored name wins";
    EXPECT_EQ(candidates(patch(), boxes), (std::vector<std::string>{"spk", "absent", kOwn}))
        << "the own device is offered, though the store refuses it";
}

// The expected values fit a body that takes its content's height, capped at the maximum less 88
// and never below 120. So 1000 in 400 gives 312, and 900 in 180 gives 120 because the floor beats
// the cap of 92. The panel's own limit fits the available height less 48 with a floor of 320: 900
// gives 852, while 200 would leave 152 and is raised to 320.
TEST(InspectorLayoutRules, TheBodyFollowsItsContentWithinTheSpaceLeft) {
    struct Case {
        double content, maxHeight, body;
    };
    for (const auto& c : std::vector<Case>{{0, 600, 120}, {50, 400, 120}, {1000, 400, 312}, {900, 600, 512},
                                          {300, 600, 300}, {900, 180, 120}})
        EXPECT_EQ(bodyHeight(c.content, c.maxHeight), c.body) << c.content << " in " << c.maxHeight;
    EXPECT_EQ(maxPanelHeight(900), 852);
    EXPECT_EQ(maxPanelHeight(200), 320);
}

// The panel moves in from beyond the area's edge and fades in on the ease-in-out curve; going out runs
// the frames backwards.
TEST(InspectorLayoutRules, ThePanelComesInSlowAtBothEnds) {
    struct Case {
        double progress, eased;
    };
    // Progress outside 0 to 1 is held at the ends. The curve is symmetric about its middle: the
    // values at 0.25 and 0.75 add up to 1.
    for (const Case c : {Case{-1, 0}, Case{0, 0}, Case{0.1, 0.0197}, Case{0.25, 0.1292}, Case{0.5, 0.5},
                         Case{0.75, 0.8708}, Case{1, 1}, Case{2, 1}}) {
        EXPECT_NEAR(SidePanelRules::easeInOut(c.progress), c.eased, 1e-4) << c.progress;
        const auto frame = SidePanelRules::transitionFrame(c.progress, 464);
        // The tolerance is wider than for the eased value because the table is rounded to four
        // places, and an error of 1e-4 grows to about 0.046 over a travel of 464.
        EXPECT_NEAR(frame.offset, 464 * (1 - c.eased), 0.05) << c.progress;
        EXPECT_NEAR(frame.opacity, c.eased, 1e-4) << c.progress;
    }
    // A progress that is not a number yields the starting frame, fully moved out and transparent,
    // instead of passing NaN on to the layout.
    EXPECT_EQ(SidePanelRules::transitionFrame(std::nan(""), 464), (SidePanelRules::TransitionFrame{464, 0}));
}

// On this range 70 units upward, a negative dy, add 1, and sideways movement counts 0.35 as much.
// So dx 140 acts like 49 units and gives 49 / 70 = 0.7, and dx 100 with dy -35 makes 35 + 35 = 70,
// reaching 2 from 1. Results are clamped to the range, which also pulls a start of 3 back to 2
// without any movement.
TEST(InspectorDialRules, DragScrollAndFractionArithmetic) {
    const DialRange range{0, 2};
    struct Drag {
        double start, dx, dy, value;
    };
    for (const auto& d : std::vector<Drag>{{1, 0, -70, 2},
                                           {1, 0, 70, 0},
                                           {1, 100, -35, 2},
                                           {1, 0, -200, 2},
                                           {1, 0, -35, 1.5},
                                           {0, 140, 0, 0.7},
                                           {1, 0, 0, 1},
                                           {3, 0, 0, 2}})
        EXPECT_NEAR(dialDragValue(d.start, d.dx, d.dy, range), d.value, 1e-9) << d.start << " " << d.dx << " " << d.dy;

    // Ten units of scroll add 0.12 here, or 0.012 each. By that rate -200 would land at -1.4 and
    // 50 from 1.9 at 2.5, so both stop at the range's ends.
    EXPECT_NEAR(dialScrollValue(1, 10, range), 1.12, 1e-9);
    EXPECT_EQ(dialScrollValue(1, -200, range), 0);
    EXPECT_EQ(dialScrollValue(1.9, 50, range), 2);

    EXPECT_EQ(dialFraction(1, range), 0.5);
    EXPECT_EQ(dialFraction(-1, range), 0);
    EXPECT_EQ(dialFraction(5, range), 1);
    EXPECT_EQ(dialFraction(1, DialRange{1, 1}), 0) << "no width: pinned to an end, no division by zero";
    EXPECT_EQ(dialFraction(1.5, DialRange{1, 1}), 1);
}

}  // namespace
}  // namespace fw
