// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "App/Support/DevicesStoreFixture.hpp"
#include "Support/Audio/ToneLevel.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using Maker = RouteConfig::Maker;

// Plays a table of user actions through a simulated audio system and checks that the outputs named
// in each row play the expected tone levels. Each row builds a patch, which is written to the
// devices file and brought up by a new store. Its step function then edits the running patch one
// action at a time. Virtual time has to advance after each edit before the level is measured, and
// the levels collected are compared with the row's list at the end. The fixture's devices and
// input tones stay the same for all rows, while the store is replaced for each one.
constexpr const char* kGame = "org.example.player7";

/// What a running patch plays where, heard: the microphone plays a tone of 1 kHz, the second microphone one
/// of 600 Hz at half the level, each measured on its own at an output after every step of the user's. The
/// game is a program that does not run: a source that plays nothing.
class HeardRoutesTest : public test::DevicesStoreTest {
protected:
    HeardRoutesTest() {
        addDevice(inputDevice("mic"));
        addDevice(inputDevice("mic2"));
        addDevice(outputDevice("phones"));
        addDevice(outputDevice("hdmi"));
        addDevice(outputDevice("spk"));
        // The amplitudes are 0.5 and 0.25, so the second tone is expected at half the level of the
        // first. The frequencies differ so that one output can be measured for either source while
        // both play.
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
        hardware.setInputSignal("mic2", SimulatedSignal::sine(600, 0.25f));
    }

    /// The patch stored as given and started, as a restart brings it back.
    GraphStore& started(PatchConfig config) {
        // Nothing here calls start: this stored flag is what has the patch running once the store
        // has loaded it, which the check below relies on.
        config.running = true;
        config.routesMigrated = true;
        config.laneRoutesMigrated = true;
        writeDevicesFile({config});
        // The new store is made before the assignment destroys the one of the row before. A patch
        // reference taken from that earlier store must not be used after this.
        store = makeDevices();
        store->requestMicAndRefreshAll();
        VirtualTime::advance(3s);
        GraphStore& patch = *store->devices().front();
        EXPECT_TRUE(patch.isRunning());
        return patch;
    }
    /// A rebuild or a matrix change heard.
    static void settle() { VirtualTime::advance(500ms); }

    /// What the output's channel plays of the source's tone.
    float heard(const std::string& output, std::uint32_t channel, const std::string& source) {
        // Any name but "mic2" is measured at 1 kHz, so a third source would need a frequency of
        // its own here.
        const double frequency = source == "mic2" ? 600 : 1000;
        // This reads what was played last, so a caller lets time pass after an edit; otherwise
        // sound from before the edit would be measured too.
        return test::toneLevel(hardware.recentOutput(output, channel, 4800), frequency);
    }

    // Owns the patch that started() returns a reference to, so it must outlive all use of that
    // reference.
    std::unique_ptr<DevicesStore> store;
};

// A direct way from a source to an output. Only the source is set as origin, so a search can tell
// it from a lane's route by testing fromSource.
RouteConfig route(std::optional<std::string> from, std::string to, int pair = 0, Maker by = Maker::rule) {
    return RouteConfig{.fromSource = std::move(from), .toUID = std::move(to), .toPair = pair, .madeBy = by};
}
// A way from a lane, which is a pair of the patch's own device, to an output. It names no source:
// what is heard depends on what feeds that pair.
RouteConfig monitor(int lane, std::string to, Maker by = Maker::lane) {
    return RouteConfig{.fromPair = lane, .toUID = std::move(to), .madeBy = by};
}
PatchEndpoint inLane(PatchEndpoint endpoint, int lane) {
    endpoint.laneIndex = lane;
    return endpoint;
}
// Built from the config's id alone, so routes can name the device before it is added to the sinks,
// as long as both use the same config.
std::string own(const PatchConfig& config) { return "FW-" + config.id.uuidString(); }
PatchEndpoint ownDevice(const PatchConfig& config, int pairs) { return PatchEndpoint{.uid = own(config), .pairCount = pairs}; }
const RouteConfig& find(const GraphStore& patch, const std::function<bool(const RouteConfig&)>& which) {
    // Takes the first match, so a condition must be narrow enough. Where a lane and a direct route
    // both lead to "hdmi", testing toUID alone could pick the wrong one.
    const auto found = std::find_if(patch.routes().begin(), patch.routes().end(), which);
    EXPECT_NE(found, patch.routes().end());
    return *found;
}
/// The column the card stands in now.
int columnOf(const GraphStore& patch, const ElementRef& card) {
    for (const auto& [key, cell] : CardGrid::cells(patch.document(), patch.document().cardColumns()))
        if (key == CardGrid::key(card)) return cell.slot;
    // No cell of the grid belongs to the card. Columns count from 0, so -1 cannot be mistaken for
    // one.
    return -1;
}
/// A chain added in the column of a lane, as the lane's add card does.
void addChainInLane(GraphStore& patch, int lane) {
    patch.addChain();
    // The chain just added is the last one. Its id is copied because the calls below edit the
    // patch the list belongs to.
    const UUID chain = patch.chains().back().id;
    // The lane's number serves as the column too: a card in column 1 stands in lane 1.
    patch.placeCard(ElementRef::chain(chain), lane);
    patch.weaveChain(chain, lane);
}

/// One thing a user does, and what the outputs play of a source before and after each step of it.
struct Case {
    const char* name;
    /// The patch as stored, then started.
    std::function<PatchConfig()> patch;
    /// What the user does at step 0, 1, …: false once there is nothing more to do.
    std::function<bool(GraphStore&, int)> step;
    /// What is measured: an output's channel, the source heard there, and its level at the start and after
    /// each step.
    struct Measure {
        std::string output;
        // Counts from 0 across the pairs, two channels each: pair 0 starts at channel 0 and pair 1
        // at channel 2.
        std::uint32_t channel;
        std::string source;
        std::vector<float> heard;
    };
    std::vector<Measure> measures;
};

// Each of these changed what an output heard where the user did not act on it, or did not give it back
// when the action was undone.
TEST_F(HeardRoutesTest, WhatIsHeardChangesOnlyWhereTheUserActs) {
    // The levels at full gain. A row scales them by the gain on the way, so a route at 0.25 is
    // expected to play mic / 4.
    const float mic = kSineRMS, mic2 = kSineRMS / 2;
    // This and the column carry a value from one step to the next, since each step is a separate
    // call. The steps capture them by reference, so they are declared before the table.
    std::optional<UUID> group;
    int column = -1;
    const std::vector<Case> cases = {
        {"1: removing a source moves no other into a lane",
         [] {
             PatchConfig p{.name = "P", .sources = {device("mic"), device("mic2")}, .sinks = {device("phones")}};
             p.routes = {route("mic", "phones"), route("mic2", "phones"), route("mic", own(p)), route("mic2", own(p))};
             // Added after the patch is built because the device's uid needs the patch's id.
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             // The second microphone also has a route to "phones", so the condition names the
             // target as well. From here on the device must stay free of its tone, even when step
             // 1 empties the lane.
             if (step == 0) patch.removeRoute(find(patch, [&](const RouteConfig& r) { return r.fromSource == "mic2" && r.toUID == patch.ownDeviceUID(); }).id);
             if (step == 1) patch.removeSource("mic");
             return step < 2;
         },
         {{"FW-", 0, "mic2", {mic2, 0, 0}}}},
        {"1: removing a spare source moves no source into a lane an output monitors",
         [] {
             // The microphone is third in the list. Once the game is gone it is second, at index
             // 1, the number of the lane "phones" monitors. Lanes handed out by list position
             // would make it audible there.
             PatchConfig p{.name = "P", .sources = {program(kGame), device("mic2"), device("mic")},
                           .sinks = {inLane(device("phones"), 1)}};
             p.routes = {monitor(1, "phones")};
             p.sinks.push_back(ownDevice(p, 2));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) patch.removeSource(kGame);
             return step < 1;
         },
         {{"phones", 0, "mic", {0, 0}}}},
        {"2: a card moved and moved back puts no other card into a lane",
         [] {
             PatchConfig p{.name = "P", .sources = {inLane(device("mic"), 0)}, .sinks = {device("hdmi"), device("phones")}};
             p.routes = {route("mic", own(p), 0, Maker::lane)};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [&column](GraphStore& patch, int step) {
             if (step == 0) {
                 // Read before the move, since step 1 has to put the card back exactly where it
                 // stood.
                 column = columnOf(patch, ElementRef::output("phones"));
                 // Column 0 is the lane the microphone feeds, so the move alone is expected to
                 // make "phones" play it, with no route added by hand.
                 patch.placeCard(ElementRef::output("phones"), 0);
             }
             if (step == 1) patch.placeCard(ElementRef::output("phones"), column);
             return step < 2;
         },
         {{"hdmi", 0, "mic", {0, 0, 0}}, {"phones", 0, "mic", {0, mic, 0}}}},
        {"2: a card standing where it is not in a lane, moved away and back, joins none",
         [] {
             // The card is stored in column 0 but the source has no lane index. Standing there
             // does not make it a member, so the device is expected to stay silent throughout.
             PatchConfig p{.name = "P", .sources = {device("mic")}, .sinks = {device("phones")},
                           .cardColumns = CardColumns{{"source|mic", 0}}};
             p.routes = {route("mic", "phones")};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [&column](GraphStore& patch, int step) {
             if (step == 0) {
                 column = columnOf(patch, ElementRef::source("mic"));
                 // Column 3 lies beyond the device's only pair, so the card is clear of the lane
                 // before it comes back.
                 patch.placeCard(ElementRef::source("mic"), 3);
             }
             if (step == 1) patch.placeCard(ElementRef::source("mic"), column);
             return step < 2;
         },
         {{"FW-", 0, "mic", {0, 0, 0}}}},
        {"3: muting the user's own cable never silences the lane that carries the source",
         [] {
             PatchConfig p{.name = "P", .sources = {inLane(device("mic"), 0)}, .sinks = {inLane(device("hdmi"), 0)}};
             RouteConfig lane = monitor(0, "hdmi", Maker::user);
             // The gain tells the two ways apart: the lane alone gives mic / 2, the direct route
             // alone would give mic. Reading mic / 2 before and after the mute shows that the lane
             // carries the source.
             lane.gain = 0.5f;
             p.routes = {route("mic", own(p), 0, Maker::lane), lane, route("mic", "hdmi", 0, Maker::user)};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) patch.setRouteMuted(find(patch, [](const RouteConfig& r) { return r.fromSource && r.toUID == "hdmi"; }).id, true);
             return step < 1;
         },
         {{"hdmi", 0, "mic", {mic / 2, mic / 2}}}},
        {"3: muting the user's own cable never silences the rule's lane that carries the source",
         [] {
             PatchConfig p{.name = "P", .sources = {inLane(device("mic"), 0)}, .sinks = {inLane(device("hdmi"), 0)}};
             p.routes = {route("mic", own(p), 0, Maker::lane), monitor(0, "hdmi"), route("mic", "hdmi", 0, Maker::user)};
             PatchEndpoint lanes = ownDevice(p, 1);
             // Here the half gain sits on the pair of the patch's device instead of on the lane's
             // route, because the route is the rule's and not the user's. The expected level is
             // mic / 2 all the same.
             lanes.pairGains = {0.5f};
             p.sinks.push_back(lanes);
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) patch.setRouteMuted(find(patch, [](const RouteConfig& r) { return r.fromSource && r.toUID == "hdmi"; }).id, true);
             return step < 1;
         },
         {{"hdmi", 0, "mic", {mic / 2, mic / 2}}}},
        {"4: turning a lane down or muting it lets no other way in",
         [] {
             PatchConfig p{.name = "P", .sources = {inLane(device("mic"), 0)}, .sinks = {inLane(device("hdmi"), 0)}};
             // The direct route is the rule's and has full gain. If it stepped in when the lane
             // falls silent, "hdmi" would play mic where 0 is expected.
             p.routes = {route("mic", own(p), 0, Maker::lane), monitor(0, "hdmi"), route("mic", "hdmi")};
             PatchEndpoint lanes = ownDevice(p, 1);
             lanes.pairGains = {0.5f};
             p.sinks.push_back(lanes);
             return p;
         },
         [](GraphStore& patch, int step) {
             // Hides the helper function of the same name within this step.
             const std::string own = patch.ownDeviceUID();
             // Three ways to silence the lane, each followed by its undoing: gain, the pair's
             // mute, the device's mute. That makes six steps and seven levels, alternating between
             // mic / 2 and 0.
             if (step == 0) patch.setPairGain(own, 0, 0);
             if (step == 1) patch.setPairGain(own, 0, 0.5f);
             if (step == 2) patch.setPairMuted(own, 0, true);
             if (step == 3) patch.setPairMuted(own, 0, false);
             if (step == 4) patch.setSinkMuted(own, true);
             if (step == 5) patch.setSinkMuted(own, false);
             return step < 6;
         },
         {{"hdmi", 0, "mic", {mic / 2, 0, mic / 2, 0, mic / 2, 0, mic / 2}}}},
        {"5: where both ways are the user's, the lane carries the source and the route rests, whatever its gain",
         [] {
             PatchConfig p{.name = "P", .sources = {inLane(device("mic"), 0)}, .sinks = {inLane(device("hdmi"), 0)}};
             RouteConfig lane = monitor(0, "hdmi", Maker::user);
             lane.gain = 0.5f;
             p.routes = {route("mic", own(p), 0, Maker::lane), lane, route("mic", "hdmi", 0, Maker::user)};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             // Looked up anew at each step, as a call keeps nothing from the one before. The
             // condition on fromSource passes over the user's lane route to the same output.
             const UUID direct = find(patch, [](const RouteConfig& r) { return r.fromSource && r.toUID == "hdmi"; }).id;
             // The lane's gain is 0.5, so a direct route that took over at 0.25 would show as mic
             // / 4.
             if (step == 0) patch.setRouteGain(direct, 0.25f);
             if (step == 1) patch.setRouteMuted(direct, true);
             return step < 2;
         },
         {{"hdmi", 0, "mic", {mic / 2, mic / 2, mic / 2}}}},
        {"6: an empty chain added in a lane brings the lane's source nowhere new, nor leaves it there",
         [] {
             PatchConfig p{.name = "P", .sources = {inLane(device("mic"), 0)},
                           .sinks = {inLane(device("hdmi"), 0), device("phones")}};
             p.routes = {route("mic", own(p), 0, Maker::lane), monitor(0, "hdmi")};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) addChainInLane(patch, 0);
             // The stored patch has no chains, so the last one is the chain added in step 0.
             if (step == 1) patch.removeChain(patch.chains().back().id);
             return step < 2;
         },
         {{"phones", 0, "mic", {0, 0, 0}}, {"hdmi", 0, "mic", {mic, mic, mic}}}},
        {"6: a source woven into a chain leaves the lane's pair with its card",
         [] {
             PatchConfig p{.name = "P", .sources = {inLane(device("mic"), 1)}, .sinks = {inLane(device("hdmi"), 1)}};
             // Lane 1 is the second pair, so the row measures channel 2 of the patch's device.
             p.routes = {route("mic", own(p), 1, Maker::lane), monitor(1, "hdmi")};
             p.sinks.push_back(ownDevice(p, 2));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) addChainInLane(patch, 1);
             // Column 5 is past both lanes. The source then has to leave pair 1 although it was
             // woven into the chain there, and the level drops from mic to 0.
             if (step == 1) patch.placeCard(ElementRef::source("mic"), 5);
             return step < 2;
         },
         {{"FW-", 2, "mic", {mic, mic, 0}}}},
        {"7: a source put on a chain and taken off again plays as it did",
         [] {
             PatchConfig p{.name = "P", .sources = {device("mic")}, .sinks = {device("phones"), device("hdmi"), device("spk")}};
             // Chosen up front because the chain and the routes that start from it must carry the
             // same id.
             const UUID chain = UUID::random();
             p.chains = {PatchConfig::Chain{.id = chain, .name = "Stimme"}};
             RouteConfig quiet = route("mic", "phones", 0, Maker::user);
             quiet.gain = 0.25f;
             // Muted by the user, so "hdmi" has to stay silent even while the microphone runs
             // through the chain and "spk" plays it.
             RouteConfig muted{.fromChain = chain, .toUID = "hdmi", .muted = true, .madeBy = Maker::user};
             p.routes = {quiet, RouteConfig{.fromChain = chain, .toUID = "spk"}, muted};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [](GraphStore& patch, int step) {
             if (step == 0) patch.setSourceChain("mic", patch.chains().front().id);
             // Without a chain the source goes back to its own route. The level must return to mic
             // / 4 and not to mic, which shows that the user's gain outlived the detour.
             if (step == 1) patch.setSourceChain("mic", std::nullopt);
             return step < 2;
         },
         {{"phones", 0, "mic", {mic / 4, 0, mic / 4}}, {"hdmi", 0, "mic", {0, 0, 0}}, {"spk", 0, "mic", {0, mic, 0}}}},
        {"8: a group made and dissolved leaves nothing it shared",
         [] {
             PatchConfig p{.name = "P", .sources = {device("mic"), device("mic2")}, .sinks = {device("phones"), device("spk")}};
             p.routes = {route("mic", "phones"), route("mic2", "spk")};
             p.sinks.push_back(ownDevice(p, 1));
             return p;
         },
         [&group](GraphStore& patch, int step) {
             // Grouped sources share their routes: "phones" gains the second microphone and "spk"
             // the first. Dissolving the group must take away just these and leave the first
             // microphone on "phones" untouched.
             if (step == 0) group = patch.createLinkGroup(LinkGroup::Kind::source, std::nullopt, {"mic", "mic2"});
             if (step == 1) patch.removeLinkGroup(*group);
             return step < 2;
         },
         {{"phones", 0, "mic2", {0, mic2, 0}}, {"spk", 0, "mic", {0, mic, 0}}, {"phones", 0, "mic", {mic, mic, mic}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GraphStore& patch = started(c.patch());
        settle();
        // "FW-" stands for the patch's own device.
        const auto output = [&](const std::string& uid) { return uid == "FW-" ? patch.ownDeviceUID() : uid; };
        // First index is the measure, second the moment: entry 0 is taken before any step.
        std::vector<std::vector<float>> heardNow(c.measures.size());
        const auto measure = [&] {
            for (std::size_t m = 0; m < c.measures.size(); ++m)
                heardNow[m].push_back(heard(output(c.measures[m].output), c.measures[m].channel, c.measures[m].source));
        };
        measure();
        // The condition performs the step as well as deciding whether to go on. A row with two
        // steps is called with 0, 1 and 2; the last call changes nothing and returns false, which
        // leaves three levels.
        for (int step = 0; c.step(patch, step); ++step) {
            settle();
            measure();
        }
        for (std::size_t m = 0; m < c.measures.size(); ++m) {
            const auto& expected = c.measures[m];
            SCOPED_TRACE(expected.source + " on " + expected.output);
            // Guards the indexing below: a row must list one level more than it has steps. A
            // mismatch ends the whole test, including the rows still to come.
            ASSERT_EQ(heardNow[m].size(), expected.heard.size());
            // Index 0 is the start, so a failure reported "after step 1" belongs to the action the
            // row calls step 0.
            for (std::size_t i = 0; i < expected.heard.size(); ++i)
                EXPECT_NEAR(heardNow[m][i], expected.heard[i], 3e-3f) << "after step " << i;
        }
    }
}

}  // namespace
}  // namespace fw
