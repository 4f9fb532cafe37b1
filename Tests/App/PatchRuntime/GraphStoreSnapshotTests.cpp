// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "App/Support/GraphStoreFixture.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000003");
// The uid is "FW-" followed by the text of kPatch, so the two constants have to change together. A
// store built with the id kPatch is expected to hold this uid among its sinks.
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000003";
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C1");

// Shared ground for the snapshot tests: one input device "mic", one output device "spk", and the
// built-in units registered before a test loads a high-pass unit.
class GraphStoreSnapshot : public test::GraphStoreTest {
protected:
    GraphStoreSnapshot() {
        registerBuiltInAudioUnits();
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spk"));
    }

    // Keeps the order of the endpoints, so an ElementsAre on the result checks order and count as
    // well as membership.
    static std::vector<std::string> uids(const std::vector<PatchEndpoint>& endpoints) {
        std::vector<std::string> result;
        for (const auto& e : endpoints) result.push_back(e.uid);
        return result;
    }
};

// Builds a store from a filled-in config and compares the snapshot field by field. Most fields
// must come back unchanged; the filters, the chains and routesMigrated are the ones the store
// rewrites on the way in.
TEST_F(GraphStoreSnapshot, TheSnapshotIsThePatchAsItStandsWithLegacyFiltersMovedIntoItsChain) {
    PatchEndpoint off = device("spk");
    off.enabled = false;
    // Icon and colour differ from the "waveform" and "teal" that a patch made from a name alone
    // gets further down, so a snapshot that fell back to those values would fail here.
    const PatchConfig config{
        .id = kPatch,
        .name = "Podcast",
        .sources = {device("mic"), program("org.example.player")},
        .sinks = {off, device(kOwn)},
        .filters = {PatchConfig::Filter{.descriptor = AudioUnitDescriptor::highPass(), .enabled = false, .curatedID = "fw.x"}},
        .outputGain = 0.5f,
        .outputMuted = true,
        .icon = "mic",
        .color = "violet",
        .routes = {RouteConfig{.fromSource = "mic", .toUID = "spk", .gain = 0.25f}},
        .laneRoutesMigrated = true,
        .linkGroups = {LinkGroup{.name = "G", .memberUIDs = {"mic"}}},
        .exclusiveRestoreUIDs = std::vector<std::string>{"spk"}};
    auto store = makeStore(config);
    const PatchConfig snapshot = store->snapshot();

    EXPECT_EQ(snapshot.id, kPatch);
    EXPECT_EQ(snapshot.name, "Podcast");
    EXPECT_EQ(snapshot.sources, store->sources());
    // The own device is already listed in the config, so it must show up once and in its old
    // place, not be appended a second time.
    EXPECT_THAT(uids(snapshot.sinks), ElementsAre("spk", kOwn));
    EXPECT_FALSE(snapshot.sinks[0].enabled);
    // The patch-wide filter list is emptied because its entry now lives in a chain; keeping both
    // would list the same filter twice.
    EXPECT_THAT(snapshot.filters, IsEmpty());
    // The size checks are ASSERTs because the lines below index into these vectors.
    ASSERT_EQ(snapshot.chains.size(), 1u);
    ASSERT_EQ(snapshot.chains[0].filters.size(), 1u);
    EXPECT_EQ(snapshot.chains[0].name, "Filter");
    // The moved filter keeps its id, its switched-off state and its curated id, so the move
    // changes where it lives and not what it is.
    EXPECT_EQ(snapshot.chains[0].filters[0].id, config.filters[0].id);
    EXPECT_FALSE(snapshot.chains[0].filters[0].enabled);
    EXPECT_EQ(snapshot.chains[0].filters[0].curatedID, "fw.x");
    EXPECT_EQ(snapshot.outputGain, 0.5f);
    EXPECT_TRUE(snapshot.outputMuted);
    EXPECT_EQ(snapshot.icon, "mic");
    EXPECT_EQ(snapshot.color, "violet");
    EXPECT_FALSE(snapshot.running);
    EXPECT_EQ(snapshot.routes, config.routes);
    EXPECT_TRUE(snapshot.routesMigrated);  // routes were there
    EXPECT_TRUE(snapshot.laneRoutesMigrated);
    EXPECT_EQ(snapshot.linkGroups, config.linkGroups);
    EXPECT_EQ(snapshot.exclusiveRestoreUIDs, config.exclusiveRestoreUIDs);

    // Written out, icon and colour are always there, the exclusive list only when held.
    const Json written = Json(makeStore("Neu")->snapshot());
    EXPECT_EQ(written["icon"], "waveform");
    EXPECT_EQ(written["color"], "teal");
    // The store made from a name holds no exclusive list, so the key is left out, while an empty
    // filter list is still written as an empty array.
    EXPECT_FALSE(written.contains("exclusiveRestoreUIDs"));
    EXPECT_EQ(written["filters"], Json::array());
}

// The stored flag does not simply mirror a live engine: a resume that is still pending and a start
// that is still under way both count as running, and an explicit stop ends that.
TEST_F(GraphStoreSnapshot, APatchIsStoredAsRunningWhileItRunsWaitsForUnitsOrIsStillToResume) {
    // storedRunning is what the config was saved with, act is what happens to the store
    // afterwards, and running is what the next snapshot must say.
    const struct {
        const char* what;
        bool storedRunning;
        std::function<void(GraphStore&)> act;
        bool running;
    } cases[] = {
        {"stopped by the user", false, [](GraphStore&) {}, false},
        {"still to resume", true, [](GraphStore&) {}, true},
        {"running", false, [](GraphStore& s) { start(s); }, true},
        {"waiting for its units", false, [](GraphStore& s) { s.rebuild("Start"); }, true},
        {"stopped after running", true,
         [](GraphStore& s) {
             // The second row shows that a pending resume alone counts as running. It is cleared
             // here so that the expected false rests on stop().
             s.setShouldAutoResume(false);
             start(s);
             s.stop();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PatchEndpoint mic = device("mic");
        mic.chainID = kChain;
        auto store = makeStore(PatchConfig{.name = "P",
                                           .sources = {mic},
                                           .sinks = {device("spk")},
                                           .chains = {PatchConfig::Chain{.id = kChain}},
                                           .running = c.storedRunning});
        showDevices(*store);
        c.act(*store);
        // The snapshot is taken right after act. For the row that calls rebuild, no virtual time
        // is advanced in between, so the start is still under way.
        EXPECT_EQ(store->snapshot().running, c.running);
        // The fixture's devices serve all rows, so a patch that is running or waiting is ended
        // before the next row builds its store.
        store->stop();
    }
}

// Three slots cover the three sources of a filter's state: a loaded unit, no unit but a restored
// state, and neither of them.
TEST_F(GraphStoreSnapshot, AFilterStoresItsUnitsStateElseTheStateItWasRestoredWith) {
    const PlistData older = PlistValue(PlistDictionary{{"älter", true}}).toBinary();
    auto store = makeStore(PatchConfig{
        .name = "P",
        .chains = {PatchConfig::Chain{.id = kChain,
                                      .filters = {PatchConfig::Filter{.descriptor = AudioUnitDescriptor::highPass(), .state = older},
                                                  PatchConfig::Filter{.descriptor = AudioUnitDescriptor::highPass(), .state = older},
                                                  PatchConfig::Filter{.descriptor = AudioUnitDescriptor::highPass()}}}}});
    // Only the first slot's unit loads.
    const FilterSlot first = store->chains()[0].slots[0];
    test::internals(*store).loadUnit(first.id, first.descriptor);
    // The load is finished by queued work, so the queue has to run before the unit is asked for.
    VirtualTime::runPending();
    const auto unit = store->effectUnit(first.id);
    ASSERT_TRUE(unit);
    // Moves the live unit away from what was restored. The value 440 must then turn up in the
    // first filter's state under "parameters" and "0", which shows that the unit wins over the
    // older data.
    unit->audioUnit()->parameterTree()->parameterWithAddress(0)->setValue(440);

    const auto filters = store->snapshot().chains[0].filters;
    ASSERT_EQ(filters.size(), 3u);
    ASSERT_TRUE(filters[0].state);
    const auto state = PlistValue::parse(*filters[0].state);
    ASSERT_TRUE(state && state->dictionary());
    // Compared as parsed dictionaries, so the check does not depend on the byte layout of the
    // written plist.
    EXPECT_EQ(*state->dictionary(), *unit->audioUnit()->fullState());
    EXPECT_EQ(state->find("parameters")->find("0")->real(), 440);
    // With no unit loaded the restored bytes are handed back as they came, so saving a patch
    // before its units are up loses no settings.
    EXPECT_EQ(filters[1].state, older);
    EXPECT_EQ(filters[2].state, std::nullopt);
    EXPECT_EQ(GraphStore::filterState(store->chains()[0].slots[1]), older);
    // A missing state leaves the key out of the JSON instead of writing a null.
    EXPECT_FALSE(Json(filters[2]).contains("state"));
}

// The rows pin down the matching: one name is found anywhere in the uid and in any case, as in
// "my-bLaCkHoLe-16", while the prefix "FW-" is case-sensitive, so "fw-lowercase" is an ordinary
// device.
TEST_F(GraphStoreSnapshot, LoopbackDevicesAreToldByTheirUid) {
    const struct {
        std::string uid;
        bool loopback;
    } cases[] = {
        {"BlackHole2ch_UID", true},   {"my-bLaCkHoLe-16", true},       {"FW-1234", true},
        {"Ferrowave16ch_UID", true},  {"com.ferrowave.virtual", false}, {"BuiltInSpeakerDevice", false},
        {"fw-lowercase", false},      {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PatchDocument::isLoopbackDevice(c.uid), c.loopback) << c.uid;
}

// A loopback sink is dropped when the same device is also a source. On one side alone it stays,
// and so do ordinary devices and the patch's own device on both sides.
TEST_F(GraphStoreSnapshot, ARestoredPatchDropsTheSinksThatWouldFeedItBackIntoItself) {
    const struct {
        const char* what;
        std::vector<std::string> sources;
        std::vector<std::string> sinks;
        std::vector<std::string> kept;
    } cases[] = {
        {"BlackHole on both sides", {"blackhole2ch"}, {"spk", "blackhole2ch"}, {"spk"}},
        {"BlackHole only among the sinks", {"mic"}, {"BlackHole2ch", "spk"}, {"BlackHole2ch", "spk"}},
        {"the program's clock device on both sides", {"Ferrowave16ch_UID"}, {"Ferrowave16ch_UID"}, {}},
        {"the own device on both sides stays", {kOwn}, {kOwn, "spk"}, {kOwn, "spk"}},
        {"an ordinary device on both sides stays", {"usb"}, {"usb"}, {"usb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The id matters for the fourth row: kOwn is built from kPatch and would count as a
        // loopback device by its prefix, yet it is kept as the patch's own.
        PatchConfig config{.id = kPatch, .name = "P"};
        for (const auto& uid : c.sources) config.sources.push_back(device(uid));
        for (const auto& uid : c.sinks) config.sinks.push_back(device(uid));
        EXPECT_EQ(uids(PatchDocument::loopbackSafeSinks(config)), c.kept);
        // The store takes the safe list and always holds its own device.
        auto kept = c.kept;
        // The own device goes to the end only when it is missing: {"spk"} becomes {"spk", kOwn},
        // an empty list becomes {kOwn}, and {kOwn, "spk"} keeps its order.
        if (std::find(kept.begin(), kept.end(), kOwn) == kept.end()) kept.push_back(kOwn);
        EXPECT_EQ(uids(makeStore(config)->sinks()), kept);
    }
}

TEST_F(GraphStoreSnapshot, AnAirPlaySinkIsPresentWhileItsReceiverIsSeen) {
    auto store = makeStore("P");
    airPlay.resolve("AA:BB", {"192.168.1.20", 7000});
    // The sink uid is "airplay:" plus the receiver's id. An unknown id, an empty id and an id
    // without the prefix all count as absent.
    EXPECT_TRUE(store->isAirPlayPresent("airplay:AA:BB"));
    EXPECT_FALSE(store->isAirPlayPresent("airplay:CC"));
    EXPECT_FALSE(store->isAirPlayPresent("airplay:"));
    EXPECT_FALSE(store->isAirPlayPresent("AA:BB"));
}

}  // namespace
}  // namespace fw
