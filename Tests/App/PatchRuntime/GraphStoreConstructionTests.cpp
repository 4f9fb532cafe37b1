// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <functional>

#include "App/Support/GraphStoreFixture.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using Event = AppSoundFeedback::Event;

// Checks what a GraphStore holds right after construction, either from a name and a seed flag or
// from a PatchConfig with old, incomplete or out-of-range values. Most tests edit a config, hand
// it to makeStore and read the result back through the store's getters; one also feeds the same
// values through applyScene. The configs carry a fixed id, so the own device's uid is known
// beforehand and its sink can be recognised among the others.
const UUID kPatch = *UUID::fromString("6F1C2A7E-0000-4000-8000-000000000001");
// The own device's uid is "FW-" followed by the patch id, so this text and kPatch must change
// together. Otherwise the store would not take the stored sink for its own and would append
// another.
const std::string kOwn = "FW-6F1C2A7E-0000-4000-8000-000000000001";

// Switched off and given a curated id, so that a restored slot can be seen to keep stored values
// instead of falling back to those of a new slot. Without a state argument the filter has no saved
// state.
PatchConfig::Filter filter(const char* name, std::optional<std::vector<std::uint8_t>> state = std::nullopt) {
    return PatchConfig::Filter{.descriptor = {.name = name, .type = 1},
                               .enabled = false,
                               .state = std::move(state),
                               .curatedID = "fw.hall"};
}

// Keeps the order of the endpoints, so comparing with ElementsAre checks positions as well as
// membership.
std::vector<std::string> uidsOf(const std::vector<PatchEndpoint>& endpoints) {
    std::vector<std::string> uids;
    for (const auto& e : endpoints) uids.push_back(e.uid);
    return uids;
}

class GraphStoreConstruction : public test::GraphStoreTest {};

TEST_F(GraphStoreConstruction, ANewPatchHasItsOwnDeviceSinkAndTheVoiceChainOnlyWhenSeeded) {
    for (const bool seed : {true, false}) {
        const auto store = makeStore("Podcast", seed);
        EXPECT_FALSE(store->id().isNil());
        EXPECT_EQ(store->ownDeviceUID(), "FW-" + store->id().uuidString());
        // An assertion that ends the test, because the next line reads element 0.
        ASSERT_EQ(store->sinks().size(), 1u);
        const PatchEndpoint& own = store->sinks()[0];
        EXPECT_EQ(own.uid, store->ownDeviceUID());
        EXPECT_EQ(own.displayName, "Podcast");
        EXPECT_TRUE(own.enabled && own.connected);
        EXPECT_EQ(own.pairCount, 1);
        EXPECT_TRUE(store->sources().empty() && store->routes().empty());
        // The two migration flags differ on a new patch: lanes count as migrated already, while
        // the default routes are still to be made.
        EXPECT_TRUE(store->laneRoutesMigrated());
        EXPECT_FALSE(store->routesMigrated() || store->isRunning() || store->shouldAutoResume());
        EXPECT_EQ(store->seedDefaults(), seed);
        EXPECT_EQ(store->iconName(), "waveform");
        EXPECT_EQ(store->colorKey(), "teal");
        EXPECT_EQ(store->outputGain(), 1.0f);
        // Everything above holds with and without seeding; only the chains differ, so the unseeded
        // round ends here.
        if (!seed) {
            EXPECT_TRUE(store->chains().empty());
            continue;
        }
        ASSERT_EQ(store->chains().size(), 1u);
        const FilterChain& voice = store->chains()[0];
        EXPECT_EQ(voice.name, "Stimme");
        EXPECT_TRUE(voice.enabled);
        EXPECT_FALSE(voice.collapsed);
        EXPECT_EQ(voice.gain, 1.0f);
        ASSERT_EQ(voice.slots.size(), 2u);
        EXPECT_EQ(voice.slots[0].descriptor, AudioUnitDescriptor::highPass());
        EXPECT_EQ(voice.slots[1].descriptor, AudioUnitDescriptor::voiceIsolation());
        for (const auto& slot : voice.slots) {
            EXPECT_TRUE(slot.enabled);
            // The seeded slots carry descriptors only: construction has neither loaded a unit nor
            // recorded a failed load.
            EXPECT_FALSE(slot.unit || slot.savedState || slot.curatedID || slot.loadFailed);
        }
    }
    // Stands after the loop, so it covers both constructions.
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(GraphStoreConstruction, ARestoredPatchAppliesEveryLoadMigration) {
    // Off, unplugged, with three pairs and a name other than the patch's, so the case using it can
    // tell what loading corrects (enabled, connected) from what it must keep (pairCount,
    // displayName).
    const PatchEndpoint ownStoredOff{
        .uid = kOwn, .displayName = "Alt", .enabled = false, .connected = false, .pairCount = 3};
    const struct {
        const char* what;
        std::function<void(PatchConfig&)> stored;
        std::function<void(const GraphStore&)> expect;
    } cases[] = {
        {"legacy filters without chains become one chain every source runs through",
         [](PatchConfig& c) {
             // One device and one program, to show that the new chain is assigned to sources of
             // both kinds.
             c.sources = {device("mic"), program("org.example.player")};
             // Only the first filter has a state. Two filters in a known order show that slots
             // follow the stored order and that the state stays with its own filter.
             c.filters = {filter("Hall", std::vector<std::uint8_t>{1, 2}), filter("EQ")};
         },
         [](const GraphStore& s) {
             ASSERT_EQ(s.chains().size(), 1u);
             const FilterChain& chain = s.chains()[0];
             EXPECT_EQ(chain.name, "Filter");
             EXPECT_TRUE(chain.enabled && !chain.collapsed && chain.gain == 1.0f);
             ASSERT_EQ(chain.slots.size(), 2u);
             EXPECT_EQ(chain.slots[0].descriptor.name, "Hall");
             EXPECT_EQ(chain.slots[0].savedState, (std::vector<std::uint8_t>{1, 2}));
             EXPECT_FALSE(chain.slots[0].enabled);
             EXPECT_EQ(chain.slots[0].curatedID, "fw.hall");
             EXPECT_FALSE(chain.slots[0].unit || chain.slots[0].loadFailed);
             for (const auto& source : s.sources()) EXPECT_EQ(source.chainID, chain.id);
         }},
        {"legacy filters are dropped when chains exist",
         [](PatchConfig& c) {
             c.sources = {device("mic")};
             c.filters = {filter("Hall")};
             // A single stored chain is enough to switch the legacy conversion off. "Hall" must
             // then appear nowhere, and the source stays without a chain, since only the
             // conversion would have assigned one.
             c.chains = {PatchConfig::Chain{
                 .name = "Mein", .filters = {filter("EQ")}, .collapsed = true, .gain = 0.5f}};
         },
         [](const GraphStore& s) {
             ASSERT_EQ(s.chains().size(), 1u);
             EXPECT_EQ(s.chains()[0].name, "Mein");
             EXPECT_TRUE(s.chains()[0].collapsed);
             EXPECT_EQ(s.chains()[0].gain, 0.5f);
             ASSERT_EQ(s.chains()[0].slots.size(), 1u);
             EXPECT_EQ(s.chains()[0].slots[0].descriptor.name, "EQ");
             EXPECT_EQ(s.sources()[0].chainID, std::nullopt);
         }},
        {"no icon and an unknown colour take the defaults", [](PatchConfig& c) { c.color = "purple"; },
         [](const GraphStore& s) {
             EXPECT_EQ(s.iconName(), "waveform");
             EXPECT_EQ(s.colorKey(), "teal");
         }},
        {"a stored icon and colour stay",
         [](PatchConfig& c) {
             c.icon = "mic.fill";
             c.color = "gold";
         },
         [](const GraphStore& s) {
             EXPECT_EQ(s.iconName(), "mic.fill");
             EXPECT_EQ(s.colorKey(), "gold");
         }},
        {"the own sink stored off is switched on where it is, its pairs kept",
         [&](PatchConfig& c) {
             c.sinks = {ownStoredOff, device("spk")};
         },
         [](const GraphStore& s) {
             // The order matters here: the own sink is corrected in place at index 0 and not
             // removed and appended again.
             EXPECT_THAT(uidsOf(s.sinks()), ElementsAre(kOwn, "spk"));
             EXPECT_TRUE(s.sinks()[0].enabled && s.sinks()[0].connected);
             EXPECT_EQ(s.sinks()[0].pairCount, 3);
             EXPECT_EQ(s.sinks()[0].displayName, "Alt");
         }},
        {"a missing own sink is appended, named like the patch",
         [](PatchConfig& c) { c.sinks = {device("spk")}; },
         [](const GraphStore& s) {
             EXPECT_THAT(uidsOf(s.sinks()), ElementsAre("spk", kOwn));
             EXPECT_EQ(s.sinks()[1].displayName, "Podcast");
         }},
        {"routes make the default routes count as made",
         [](PatchConfig& c) { c.routes = {RouteConfig{.fromSource = "mic", .toUID = "spk"}}; },
         [](const GraphStore& s) { EXPECT_TRUE(s.routesMigrated()); }},
        {"no routes and no flag leave the default routes to the first rebuild", [](PatchConfig&) {},
         [](const GraphStore& s) { EXPECT_FALSE(s.routesMigrated()); }},
        {"a patch saved running resumes", [](PatchConfig& c) { c.running = true; },
         [](const GraphStore& s) {
             // A saved running state is only remembered as a wish to resume. Constructing the
             // store does not start it.
             EXPECT_TRUE(s.shouldAutoResume());
             EXPECT_FALSE(s.isRunning());
         }},
        {"a loopback device that is also a source is no sink; other sinks and the own device stay",
         [](PatchConfig& c) {
             // A sink is dropped only when it is both a loopback device and a source.
             // "Mein-blackhole-2ch" is both and goes, recognised in lower case and in mid-name;
             // "BlackHole16ch" is no source and stays; the own device and "spk" are sources too
             // but no loopback devices, so they stay.
             c.sources = {device("Mein-blackhole-2ch"), device(kOwn), device("spk")};
             c.sinks = {device("Mein-blackhole-2ch"), device("BlackHole16ch"), device(kOwn), device("spk")};
         },
         [](const GraphStore& s) {
             EXPECT_THAT(uidsOf(s.sinks()), ElementsAre("BlackHole16ch", kOwn, "spk"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case edits a fresh config, so no case inherits what another stored. The fixed id is
        // what makes kOwn this patch's own device.
        PatchConfig config{.id = kPatch, .name = "Podcast"};
        c.stored(config);
        const auto store = makeStore(config);
        EXPECT_EQ(store->id(), kPatch);
        EXPECT_EQ(store->name(), "Podcast");
        EXPECT_FALSE(store->seedDefaults());
        c.expect(*store);
    }
}

TEST_F(GraphStoreConstruction, LoadingPlaysTheVolumeSoundForAStoredGainAndLogsTheExclusiveSinks) {
    const struct {
        float gain;
        // 0.5 differs from unity and plays the sound once. 1.00005 is close enough to 1 to count
        // as unchanged and stays silent, although the store still reports the stored value
        // exactly.
        std::vector<Event> sounds;
    } cases[] = {{0.5f, {Event::volumeChanged}}, {1.0f, {}}, {1.00005f, {}}};
    for (const auto& c : cases) {
        // The played sounds add up across stores, so each case begins with an empty list.
        sounds.played.clear();
        // Muted in every case, which shows that a restored mute brings no sound of its own.
        PatchConfig config{.id = kPatch, .name = "Podcast", .outputGain = c.gain, .outputMuted = true};
        const auto store = makeStore(config);
        EXPECT_EQ(store->outputGain(), c.gain);
        EXPECT_TRUE(store->outputMuted());
        EXPECT_EQ(sounds.played, c.sounds) << c.gain;
    }

    // The loop above has loaded patches as well, and the comparison below takes in every line of
    // this category.
    log.clear();
    PatchEndpoint exclusive = device("spkA");
    exclusive.exclusiveWhenConnected = true;
    PatchEndpoint other = exclusive;
    // Copied after the flag was set, so both speakers are exclusive and the log line must name
    // both.
    other.uid = "spkB";
    makeStore(PatchConfig{.name = "Podcast",
                          .sinks = {exclusive, other},
                          .exclusiveRestoreUIDs = std::vector<std::string>{"hp"}});
    // A patch without exclusive sinks logs its line too, with empty lists.
    makeStore(PatchConfig{.name = "Leer"});
    EXPECT_THAT(log.lines(FWLog::Category::graph),
                ElementsAre(R"(debug load[Podcast]: exklusiv=["spkA", "spkB"] restore=["hp"])",
                            "debug load[Leer]: exklusiv=[] restore=[]"));
}

// Whoever hands the store a configuration, it holds what its controls allow: gains and levels in their
// ranges (not a number: 0), fader scales 1 or 2, pairs, lanes and columns within what they name.
TEST_F(GraphStoreConstruction, AConfigurationBeyondTheControlsIsHeldToThem) {
    // Ordinary comparisons with not-a-number are false, so a plain clamp can let it through. It
    // needs its own treatment and is expected to end as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PatchEndpoint mic = device("mic");
    // The fader scale is held first in effect: 1000 becomes 2, and gainL of 1000 then stops at
    // that 2. The target of 5 becomes 1, and a lane this far out is dropped, not moved to the last
    // one.
    mic.gainL = 1000, mic.gainR = nan, mic.gainScaleMax = 1000, mic.agcTarget = 5, mic.laneIndex = 1 << 30;
    PatchEndpoint spk = device("spkA");
    // This endpoint leaves its scale alone, so gainL stops at 1 where the microphone's reaches 2.
    // The pair count ends at 8, the pair gains {9, 1} become {2, 1}, and of the muted pairs only 0
    // names a real one.
    spk.gainL = 3e38f, spk.gainR = -4, spk.pairCount = 1 << 30, spk.pairGains = {9, 1}, spk.pairMuted = {-1, 0, 99};
    const PatchConfig config{.id = kPatch,
                             .name = "Podcast",
                             .sources = {mic},
                             .sinks = {spk},
                             .outputGain = std::numeric_limits<float>::infinity(),
                             .routes = {RouteConfig{.fromSource = "mic", .toUID = "spkA", .toPair = 1 << 30},
                                        RouteConfig{.fromSource = "mic", .toUID = "spkA", .toPair = -2, .gain = 7}},
                             .routesMigrated = true,
                             .cardColumns = CardColumns{{"source|mic", std::numeric_limits<int>::max()}}};
    // The same values take both ways in: through the constructor, and through applyScene on an
    // otherwise empty patch with the same id.
    for (const bool scene : {false, true}) {
        SCOPED_TRACE(scene ? "a scene taken over" : "a stored patch");
        const auto store = makeStore(scene ? PatchConfig{.id = kPatch, .name = "Podcast"} : config);
        if (scene) store->applyScene(config);
        const PatchEndpoint& s = store->sources().front();
        EXPECT_EQ(std::tuple(s.gainL, s.gainR, s.gainScaleMax, s.agcTarget), std::tuple(2.0f, 0.0f, 2.0f, 1.0f));
        // Looked up by uid and not by position, because the own device is a sink here as well.
        const PatchEndpoint& k = *store->document().sink("spkA");
        EXPECT_EQ(std::tuple(k.gainL, k.gainR, k.pairCount, k.pairGains, k.pairMuted),
                  std::tuple(1.0f, 0.0f, 8, std::vector<float>{2, 1}, std::vector<int>{0}));
        EXPECT_EQ(store->outputGain(), 2.0f);
        std::vector<std::pair<int, float>> toSpeaker;
        for (const auto& route : store->routes())
            if (route.toUID == "spkA") toSpeaker.emplace_back(route.toPair, route.gain);
        // One of the two routes is left. The one to pair 1 << 30 names no pair and is dropped; the
        // one to pair -2 is held to pair 0 and its gain of 7 to 2.
        EXPECT_EQ(toSpeaker, (std::vector<std::pair<int, float>>{{0, 2.0f}}));
        // A scene takes neither lanes nor columns: the store's lane rule places the card.
        if (!scene) {
            EXPECT_EQ(s.laneIndex, std::nullopt);
            EXPECT_TRUE(store->snapshot().cardColumns.value_or(CardColumns{}).empty());
        }
    }
}

TEST_F(GraphStoreConstruction, StoredLanesBecomeRoutesOnce) {
    const UUID chain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C1");
    // Names a chain the config does not contain, for a source whose chain has vanished.
    const UUID gone = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C2");
    // Takes the endpoint by value, so the caller's own is left without a lane.
    const auto onLane = [](PatchEndpoint e, int lane) {
        e.laneIndex = lane;
        return e;
    };
    // Builds a route as the migration is expected to make it. Leaving out both source and chain
    // stands for the own device as the origin, and then fromPair says which of its pairs is heard.
    const auto laneRoute = [](std::optional<std::string> source, std::optional<UUID> fromChain,
                              std::optional<int> fromPair, std::string to, int toPair) {
        return RouteConfig{.fromSource = std::move(source),
                           .fromChain = fromChain,
                           .fromPair = fromPair,
                           .toUID = std::move(to),
                           .toPair = toPair,
                           .madeBy = RouteConfig::Maker::lane};
    };
    // A source with an existing chain gets its lane route from the chain, not from the source
    // itself.
    PatchEndpoint chained = onLane(device("micC"), 3);
    chained.chainID = chain;
    // Its chain does not exist, so the route has to start at the source or the microphone would
    // lose its way to the lane.
    PatchEndpoint orphan = onLane(device("micO"), 1);
    orphan.chainID = gone;
    // The own device has four pairs, 0 to 3, so lanes 1 to 3 all have a pair to land on. "plain"
    // has no lane and must gain no route beyond its stored one.
    PatchConfig config{
        .id = kPatch,
        .name = "Podcast",
        .sources = {onLane(device("mic"), 2), orphan, chained, device("plain")},
        .sinks = {onLane(device("fedDirectly"), 1), onLane(device("unfed"), 1), PatchEndpoint{.uid = kOwn, .pairCount = 4}},
        .chains = {PatchConfig::Chain{.id = chain}},
        .routes = {RouteConfig{.fromSource = "plain", .toUID = "fedDirectly"}},
    };
    const auto store = makeStore(config);
    EXPECT_TRUE(store->laneRoutesMigrated());

    // Stored routes come first, then the sources in their order, then the outputs. A source's lane
    // becomes the target pair, so mic on lane 2 feeds own pair 2; an output's lane becomes the
    // origin pair, so "unfed" on lane 1 hears own pair 1 on its pair 0.
    std::vector<RouteConfig> expected = config.routes;
    expected.push_back(laneRoute("mic", std::nullopt, std::nullopt, kOwn, 2));
    expected.push_back(laneRoute("micO", std::nullopt, std::nullopt, kOwn, 1));
    expected.push_back(laneRoute(std::nullopt, chain, std::nullopt, kOwn, 3));
    expected.push_back(laneRoute(std::nullopt, std::nullopt, 1, "unfed", 0));
    ASSERT_EQ(store->routes().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The ids of newly made routes cannot be known beforehand, so they are taken over before
        // comparing every other field.
        expected[i].id = store->routes()[i].id;
        EXPECT_EQ(store->routes()[i], expected[i]) << i;
    }
    EXPECT_EQ(store->sources()[0].laneIndex, 2);  // lanes stay on the endpoints
    // An output fed directly got no monitor route: it stands outside the lane, as it played.
    EXPECT_EQ(store->sinks()[0].laneIndex, std::nullopt);
    EXPECT_EQ(store->sinks()[1].laneIndex, 1);

    // Routes that exist already are not made again, and a stored flag ends the migration for good.
    config.routes = store->routes();
    // Takes out mic's lane route, leaving four of five. Without the flag the next load makes just
    // the missing one again, giving five and no doubles; with the flag set it stays at four.
    config.routes.erase(config.routes.begin() + 1);
    EXPECT_EQ(makeStore(config)->routes().size(), expected.size());
    config.laneRoutesMigrated = true;
    EXPECT_EQ(makeStore(config)->routes().size(), expected.size() - 1);
}

}  // namespace
}  // namespace fw
