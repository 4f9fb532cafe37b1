// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "App/PatchModel/LevelModel.hpp"
#include "UI/MenuBar/MenuBarItems.hpp"
#include "UI/MenuBar/MenuBarRules.hpp"
#include "UI/MenuBar/SystemOutputRules.hpp"

// The menu-bar panel's rules without a screen: grouping, faders, meters, texts, and the system output
// row's lists and dialog.

namespace fw {
namespace {

using MenuBarRules::Role;

// Sets just the UID and leaves the other fields at their defaults. The name lookups below rely on
// that: without a display name, the device list or the UID has to supply the text.
PatchEndpoint endpoint(std::string uid) { return PatchEndpoint{.uid = std::move(uid)}; }

// The member order is kept as given, so a test can list members in another order than the
// endpoints. The id is not set here; a test that needs it reads it back from the returned group.
LinkGroup group(std::string name, LinkGroup::Kind kind, std::vector<std::string> members) {
    return LinkGroup{.name = std::move(name), .kind = kind, .memberUIDs = std::move(members)};
}

// Each item as text: "uid" for a single endpoint, "name[a,b]" for a group with its members.
std::vector<std::string> describe(const std::vector<MenuBarItem>& items) {
    std::vector<std::string> out;
    for (const MenuBarItem& item : items) {
        // Single endpoints take this early exit, so the code below can dereference the group.
        // front() needs the item to hold at least one endpoint.
        if (!item.isGroup()) {
            out.push_back(item.endpoints.front().uid);
            continue;
        }
        std::string text = item.group->name + "[";
        // The comma goes before each member but the first, so members A and C of group G give
        // "G[A,C]", and a change in member order shows up in the text.
        for (std::size_t i = 0; i < item.endpoints.size(); ++i) text += (i ? "," : "") + item.endpoints[i].uid;
        out.push_back(text + "]");
    }
    return out;
}

// The first part runs a table of lists and groups through menuBarItems() and compares the result
// as text. The second part checks the ids, which describe() does not show.
TEST(MenuBarItemsTest, AGroupStandsWhereItsFirstMemberStandsWithItsListedMembersInListOrder) {
    const auto S = LinkGroup::Kind::source;
    const auto K = LinkGroup::Kind::sink;
    struct Case {
        const char* what;
        std::vector<std::string> list;
        std::vector<LinkGroup> groups;
        std::vector<std::string> expected;
    };
    // In the first row the walk over A, B, C meets A first, so the group stands there. It takes C
    // along, C gets no item of its own, and B follows. The members read A, C as in the endpoint
    // list, although the group names C before A. In the third row X is not in the list, so the
    // group shrinks to B and stands at B's place.
    const Case cases[] = {
        {"group {C, A}", {"A", "B", "C"}, {group("G", S, {"C", "A"})}, {"G[A,C]", "B"}},
        {"a sink group among sources is ignored", {"A", "B"}, {group("O", K, {"A", "B"})}, {"A", "B"}},
        {"members missing from the list are left out", {"A", "B"}, {group("G", S, {"X", "B"})}, {"A", "G[B]"}},
        {"a group without listed members does not appear", {"A"}, {group("G", S, {"X", "Y"})}, {"A"}},
        {"no endpoints", {}, {group("G", S, {"A"})}, {}},
    };
    for (const Case& c : cases) {
        std::vector<PatchEndpoint> list;
        for (const auto& uid : c.list) list.push_back(endpoint(uid));
        EXPECT_EQ(describe(menuBarItems(list, c.groups, S)), c.expected) << c.what;
    }

    // The group is kept in a variable because the expected id is built from its UUID. A single
    // endpoint uses its bare UID as id, while the "group-" prefix marks a group's id.
    const LinkGroup g = group("G", S, {"A"});
    const auto items = menuBarItems({endpoint("A"), endpoint("B")}, {g}, S);
    EXPECT_EQ(items[0].id(), "group-" + g.id.uuidString());
    EXPECT_EQ(items[1].id(), "B");
}

// Each row is checked in both directions, so position and gain have to stay inverses of each
// other. A change to the taper in one function alone fails here.
TEST(MenuBarRulesTest, FadersMapGainsAlongTheTaperOverTheirRangeAndBack) {
    struct Case {
        bool linear;
        float range;
        float gain;
        double position;
    };
    // The taper rows fit a cube up to unity and a straight line above it, applied to position
    // times range. Position 0.25 over range 2 gives 0.5, and 0.5 cubed is 0.125; position 1 over
    // range 2 gives 2, which stays 2. A linear fader just divides by the range: 1.5 over 2 is
    // 0.75.
    const Case cases[] = {
        {false, 1, 0, 0},       {false, 1, 0.125f, 0.5},  {false, 1, 1, 1},     {false, 2, 1, 0.5},
        {false, 2, 2, 1},       {false, 2, 0.125f, 0.25}, {true, 1, 0.5f, 0.5}, {true, 2, 1.5f, 0.75},
        {false, 1, 1.5f, 1.5},  // above unity the position is the gain: the fader's line stands past its end
    };
    for (const Case& c : cases) {
        // The right gain is half the left, so a position taken from the quieter channel or from
        // the average would miss the expected value wherever the gain is not 0.
        const PatchEndpoint source{.uid = "s", .gainL = c.gain, .gainR = c.gain * 0.5f, .gainScaleMax = c.range};
        EXPECT_NEAR(MenuBarRules::sourcePosition(source, c.linear), c.position, 1e-6)
            << c.gain << " over " << c.range << (c.linear ? " linear" : " taper");
        EXPECT_NEAR(MenuBarRules::sourceGain(c.position, c.range, c.linear), c.gain, 1e-6);
    }
    EXPECT_EQ(MenuBarRules::sourceGain(-0.3, 1, false), 0.0f) << "negative positions count as 0";
    EXPECT_NEAR(MenuBarRules::gain(0.5, false), 0.125f, 1e-7);

    // A damaged range never puts a fader at infinity or makes it set NaN: it counts as 1.
    for (float range : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        // The right gain equals the left here, so the range is the one thing that can move the
        // result. With the range counted as 1, a gain of 0.125 sits at 0.5, and position 1 gives
        // back unity gain.
        const PatchEndpoint source{.uid = "s", .gainL = 0.125f, .gainR = 0.125f, .gainScaleMax = range};
        EXPECT_NEAR(MenuBarRules::sourcePosition(source, false), 0.5, 1e-6) << range;
        EXPECT_NEAR(MenuBarRules::sourceGain(1, range, false), 1.0f, 1e-6) << range;
    }
}

TEST(MenuBarRulesTest, AnOutputsFaderMovesTheDeviceVolumeWhenItHasOneElseTheMixGain) {
    // The second device carries a volume of 0.9 but does not support setting it. That number has
    // to be ignored and the mix gain of 0.7 used, so the support flag decides and not the presence
    // of a value.
    const OutputControls hw{.volume = 0.3f, .volumeSupported = true};
    const OutputControls soft{.volume = 0.9f, .volumeSupported = false};
    EXPECT_EQ(MenuBarRules::outputFader(hw, 0.7f), (MenuBarRules::OutputFader{true, 0.3f}));
    EXPECT_EQ(MenuBarRules::outputFader(soft, 0.7f), (MenuBarRules::OutputFader{false, 0.7f}));
    EXPECT_EQ(MenuBarRules::outputFader(OutputControls{}, 0.6f), (MenuBarRules::OutputFader{false, 0.6f}));
    // A supported volume without a value still belongs to the device: the fader stands at 1.0 and
    // does not fall back to the mix gain of 0.6.
    EXPECT_EQ(MenuBarRules::outputFader(OutputControls{.volumeSupported = true}, 0.6f),
              (MenuBarRules::OutputFader{true, 1.0}))
        << "a volume not read yet counts as full";
}

TEST(MenuBarRulesTest, MetersShowTheLoudestChannelOfWhatTheyStandFor) {
    // A model without an update reads as 0, so the panel can ask for the activity before the first
    // levels arrive.
    LevelModel levels;
    EXPECT_EQ(MenuBarRules::outputActivity(levels), 0.0f);
    // Expected values go through LevelModel::snap() because the model hands out snapped levels; a
    // comparison with the raw 0.2f could fail on the rounding alone.
    levels.update({{"mic", {0.25f}}, {"app", {0.5f, 0.125f}}}, {0.2f, 0.2f}, 0.2f, {}, {});
    EXPECT_EQ(MenuBarRules::outputActivity(levels), LevelModel::snap(0.2f)) << "no output levels: the output level";
    // With levels per output present, the loudest channel across the outputs counts: 0.4 from
    // "spk" beats its own 0.1 and the 0.3 of "own", and the overall 0.2 is no longer used.
    levels.update({{"mic", {0.25f}}, {"app", {0.5f, 0.125f}}}, {0.2f, 0.2f}, 0.2f, {{"spk", {0.1f, 0.4f}}, {"own", {0.3f}}},
                  {});
    EXPECT_EQ(MenuBarRules::outputActivity(levels), LevelModel::snap(0.4f));

    // The member "gone" has no levels and adds nothing, so the group shows the 0.5 of "app" over
    // the 0.25 of "mic".
    const LinkGroup sources = group("G", LinkGroup::Kind::source, {"mic", "app", "gone"});
    EXPECT_EQ(MenuBarRules::groupLevel(sources, levels), LevelModel::snap(0.5f));
    EXPECT_EQ(MenuBarRules::groupLevel(group("O", LinkGroup::Kind::sink, {"mic"}), levels), 0.0f)
        << "a sink group reads the outputs";
    // The role picks the table to look in. "spk" has levels as an output, so asking for it as a
    // source gives 0 and not its output level.
    EXPECT_EQ(MenuBarRules::endpointLevel("spk", Role::sink, levels), LevelModel::snap(0.4f));
    EXPECT_EQ(MenuBarRules::endpointLevel("spk", Role::source, levels), 0.0f);
    EXPECT_EQ(MenuBarRules::endpointLevel("app", Role::source, levels), LevelModel::snap(0.5f));

    // The patch meter: shortened to its fader, hidden while muted, resting while stopped.
    auto meter = MenuBarRules::patchMeter(0.5f, true, false, 0.125f, false);
    EXPECT_TRUE(meter.on && meter.enabled);
    EXPECT_DOUBLE_EQ(meter.lineFrac, 0.5);
    EXPECT_DOUBLE_EQ(meter.colorScale, 0.5);
    EXPECT_DOUBLE_EQ(MenuBarRules::patchMeter(0.5f, true, false, 1.5f, false).colorScale, 1.0);
    meter = MenuBarRules::patchMeter(0.5f, true, true, 0.125f, false);
    EXPECT_FALSE(meter.on);
    EXPECT_EQ(meter.colorScale, 0.0);
    EXPECT_DOUBLE_EQ(meter.lineFrac, 0.5) << "the fader still shows the gain";
    // Stopping clears both flags, while muting above clears "on" and brings the colour scale to 0.
    meter = MenuBarRules::patchMeter(0.5f, false, false, 1, false);
    EXPECT_FALSE(meter.on || meter.enabled);
    // A group brings its own gain and mute flag, and its meter follows the same rule as a patch:
    // no colour while muted, the line still at 0.5.
    const LinkGroup muted{.kind = LinkGroup::Kind::source, .gain = 0.125f, .muted = true};
    EXPECT_EQ(MenuBarRules::groupMeter(0.5f, true, muted, false).colorScale, 0.0);
    EXPECT_DOUBLE_EQ(MenuBarRules::groupMeter(0.5f, true, muted, false).lineFrac, 0.5);
    // An endpoint's meter is not shortened by its fader: at position 0.7 the colour scale stays 1.
    EXPECT_EQ(MenuBarRules::endpointMeter(0.5f, true, false, 0.7).colorScale, 1.0);
}

TEST(MenuBarRulesTest, TextsSymbolsAndSections) {
    // The percentage follows the fader position, not the gain. It is rounded, not cut off, so
    // 0.999 reads "100%", and it may pass 100.
    const std::pair<double, const char*> percents[] = {{0, "0%"}, {0.5, "50%"}, {1, "100%"}, {1.5, "150%"}, {0.999, "100%"}};
    for (const auto& [position, text] : percents) EXPECT_EQ(MenuBarRules::percentText(position), text) << position;
    EXPECT_EQ(MenuBarRules::runningStatus(0), "AUS");
    EXPECT_EQ(MenuBarRules::runningStatus(3), "3 AKTIV");

    const std::vector<AudioDevice> devices{{.uid = "usb", .name = "USB-Mikrofon"}};
    // The name is looked up in three steps: the endpoint's own display name, then the device with
    // the same UID, then the UID itself. An endpoint whose device is absent therefore still has a
    // text.
    EXPECT_EQ(MenuBarRules::endpointName(PatchEndpoint{.uid = "usb", .displayName = "Stimme"}, devices), "Stimme");
    EXPECT_EQ(MenuBarRules::endpointName(endpoint("usb"), devices), "USB-Mikrofon");
    EXPECT_EQ(MenuBarRules::endpointName(endpoint("gone"), devices), "gone");

    // A sink whose UID equals the third argument gets its own symbol ahead of the general speaker.
    EXPECT_EQ(MenuBarRules::endpointSymbol(endpoint("FW-1"), Role::sink, "FW-1"), "square.on.square");
    EXPECT_EQ(MenuBarRules::endpointSymbol(endpoint("spk"), Role::sink, "FW-1"), "speaker.wave.2");
    EXPECT_EQ(MenuBarRules::endpointSymbol(PatchEndpoint{.uid = "a", .kind = PatchEndpoint::Kind::app}, Role::source, ""),
              "app.badge");
    EXPECT_EQ(MenuBarRules::endpointSymbol(endpoint("mic"), Role::source, ""), "mic");

    using S = MenuBarRules::Section;
    // The number belongs to the place as well as to the section: inputs or outputs get 0 when they
    // come first, and outputs get 6 behind inputs. The virtual device keeps 6 even when it stands
    // alone.
    EXPECT_EQ(MenuBarRules::sections(false, false, true), (std::vector<S>{{"VIRTUELLES GERÄT", 6}}));
    EXPECT_EQ(MenuBarRules::sections(true, true, true),
              (std::vector<S>{{"EINGÄNGE", 0}, {"AUSGÄNGE", 6}, {"VIRTUELLES GERÄT", 6}}));
    EXPECT_EQ(MenuBarRules::sections(false, true, true), (std::vector<S>{{"AUSGÄNGE", 0}, {"VIRTUELLES GERÄT", 6}}));
}

// Two output channels make the device an output. The transport defaults to built-in, so a test
// names it just where the sorting or matching depends on it.
AudioDevice output(std::string uid, std::string name, std::uint32_t transport = HALTransport::builtIn) {
    return AudioDevice{.uid = std::move(uid), .name = std::move(name), .outputChannels = 2, .transportType = transport};
}

TEST(SystemOutputRulesTest, TheMenuSortsOutputsIntoPlainOnesGroupsAndAirPlayAndOffersCandidates) {
    // "Beide" has the default built-in transport, so it can be told apart as a group by its UID
    // alone. The foreign aggregate has the aggregate transport and still counts as a plain output.
    const std::vector<AudioDevice> outputs{
        output("spk", "Lautsprecher"),
        output("design.kelvane.ferrowave.group.1", "Beide"),
        output("airplay-kitchen", "Küche", HALTransport::airPlay),
        output("FW-1", "Podcast", HALTransport::virtualDevice),
        output("agg", "Fremdes Aggregat", HALTransport::aggregate),
    };
    const auto names = [](const std::vector<AudioDevice>& list) {
        std::vector<std::string> out;
        for (const auto& d : list) out.push_back(d.name);
        return out;
    };
    const auto lists = SystemOutputRules::lists(outputs);
    EXPECT_EQ(names(lists.plain), (std::vector<std::string>{"Lautsprecher", "Podcast", "Fremdes Aggregat"}));
    EXPECT_EQ(names(lists.groups), (std::vector<std::string>{"Beide"}));
    EXPECT_EQ(names(lists.airPlay), (std::vector<std::string>{"Küche"}));
    // Candidates for a new group leave out the existing group and "Podcast", but take AirPlay
    // devices in. They keep the order of the full list, so "Küche" stands between the two plain
    // ones.
    EXPECT_EQ(names(lists.candidates), (std::vector<std::string>{"Lautsprecher", "Küche", "Fremdes Aggregat"}));

    EXPECT_EQ(SystemOutputRules::label(outputs, "design.kelvane.ferrowave.group.1"), "Beide");
    EXPECT_EQ(SystemOutputRules::label(outputs, std::nullopt), "—");
    EXPECT_EQ(SystemOutputRules::label(outputs, "unplugged"), "—");
    // The height stops growing at ten rows or earlier, so twenty rows need no more room than ten.
    EXPECT_EQ(SystemOutputRules::accessoryHeight(3), 102);
    EXPECT_EQ(SystemOutputRules::accessoryHeight(20), SystemOutputRules::accessoryHeight(10));
}

TEST(SystemOutputRulesTest, AReceiverIsOfferedUntilAnAirPlayDevicesNameContainsItsName) {
    using R = AirPlayReceivers::Receiver;
    const std::vector<R> receivers{{"k", "Küche"}, {"b", "Bad"}};
    struct Case {
        const char* device;
        std::vector<std::string> offered;
    };
    // The match ignores case, umlauts included, and runs one way: "Küche 2" contains "Küche" and
    // hides that receiver, while "Kü" is too short to contain it. A null name stands for no device
    // at all, and then both receivers are offered.
    const Case cases[] = {
        {"Küche", {"Bad"}}, {"KÜCHE", {"Bad"}}, {"Küche 2", {"Bad"}}, {"Kü", {"Küche", "Bad"}}, {nullptr, {"Küche", "Bad"}},
    };
    for (const Case& c : cases) {
        std::vector<AudioDevice> devices;
        if (c.device) devices.push_back(output("a", c.device, HALTransport::airPlay));
        std::vector<std::string> offered;
        for (const R& r : SystemOutputRules::unlistedReceivers(receivers, devices)) offered.push_back(r.name);
        EXPECT_EQ(offered, c.offered) << (c.device ? c.device : "no device");
    }
}

TEST(SystemOutputRulesTest, ANewGroupTakesTheNameAsTypedAndTheTickedDevicesInListOrder) {
    const std::vector<AudioDevice> candidates{output("a", "A"), output("b", "B"), output("c", "C")};
    using G = SystemOutputRules::NewGroup;
    // The ticks run parallel to the candidates by index, so the first and third tick pick "a" and
    // "c". A name made of blanks is kept untrimmed. Without a tick there is no group at all,
    // whatever the name.
    EXPECT_EQ(SystemOutputRules::newGroup("", candidates, {true, false, true}), (G{"Ausgabe-Gruppe", {"a", "c"}}));
    EXPECT_EQ(SystemOutputRules::newGroup("  ", candidates, {false, true, false}), (G{"  ", {"b"}}));
    EXPECT_EQ(SystemOutputRules::newGroup("Studio", candidates, {false, false, false}), std::nullopt);
}

}  // namespace
}  // namespace fw
