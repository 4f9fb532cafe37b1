// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "App/PatchModel/ScenarioHardware.hpp"
#include "App/PatchModel/HardwareDSPStatusModel.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "Support/HardwareDSP/FakeMV7Transport.hpp"
#include "App/Support/GraphStoreEditingFixture.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "Foundation/LoadNotices.hpp"
#include "Support/HostileData.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using Category = FWLog::Category;

// Checks how a GraphStore takes over a scene, a PatchConfig applied to an existing patch. The
// tests take a snapshot, change one thing, call applyScene() and look at which path the store
// chose: a live takeover that keeps the engine, or a rebuild with the reason "Szene". The topology
// signature decides between them, together with units that still have to be loaded. Further tests
// cover what survives a scene: loaded units, the patch's identity, its own device sink, hardware
// models and hardware levels. The fixed IDs below let expectations name chains, slots and routes
// exactly.
const UUID kChain = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000C1");
const UUID kSlot = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000D1");
const UUID kRoute1 = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000E1");
const UUID kRoute2 = *UUID::fromString("6F1C2A7E-0000-4000-8000-0000000000E2");
const AudioUnitDescriptor kLevelUnit{.name = "Pegel"};
// The log line that marks the live path. Tests look for it to tell a live takeover from a rebuild,
// so it has to match the store's wording exactly.
constexpr const char* kLive = "Szene[Edit] live übernommen — kein Neuaufbau";

/// A pass-through unit whose state is one number, counting how often a state was given to it.
class LevelUnit final : public test::GainUnit {
public:
    explicit LevelUnit(double level) : GainUnit(1.0f), level(level) {}

    // Adds the level to the state of the base class, so the result is a full unit state with one
    // extra key.
    std::optional<PlistDictionary> fullState() const override {
        auto state = AudioUnit::fullState();
        state->insert_or_assign("level", PlistValue(level));
        return state;
    }
    // The caller must pass a state, and a "level" in it must be a number. Without that key the
    // level stays as it was, but the call still counts as a write.
    bool setFullState(const std::optional<PlistDictionary>& state) override {
        ++stateWrites;
        if (const auto found = state->find("level"); found != state->end()) level = *found->second.number();
        return true;
    }

    double level;
    int stateWrites = 0;
};

// The binary form in which a scene's filter stores its state, taken from a throwaway unit so that
// it matches what a loaded LevelUnit of the same level would give.
PlistData levelState(double level) {
    return PlistValue(*LevelUnit(level).fullState()).toBinary();
}

class GraphStoreScenes : public test::GraphStoreEditingTest {
protected:
    // The built-in units have to be registered because some scenes bring in a high-pass filter,
    // which the store then loads.
    GraphStoreScenes() { registerBuiltInAudioUnits(); }

    /// The microphone through a chain holding one loaded unit to both speakers, running.
    std::unique_ptr<GraphStore> running(double level = 0.5) {
        PatchEndpoint mic = device("mic");
        mic.chainID = kChain;
        auto store = patch({mic});
        // The fixture keeps its own pointer to the unit, so a test can still inspect it after a
        // scene has removed it from the slot.
        unit = std::make_shared<LevelUnit>(level);
        // The slot gets a finished unit, so nothing is left to load. A slot without a unit would
        // force a rebuild and spoil the tests that expect the live path.
        test::internals(*store).setChains({FilterChain{
            .id = kChain,
            .name = "Kette",
            .slots = {FilterSlot{
                .id = kSlot, .descriptor = kLevelUnit, .unit = std::make_shared<AudioUnitNode>(unit)}}}});
        start(*store);
        // An EXPECT, because ASSERT macros return without a value and cannot be used in a function
        // that returns the store.
        EXPECT_TRUE(store->isRunning());
        // Clears what the start logged and counted, so that rebuild reasons and mutations seen
        // later belong to the scene alone.
        log.clear();
        mutations = 0;
        return store;
    }

    // The configuration must hold a route to this device, since the result of the search is used
    // directly. With several, the first one counts. The reference is valid only until the list of
    // routes is changed.
    static RouteConfig& routeTo(PatchConfig& config, const std::string& uid) {
        return *std::find_if(config.routes.begin(), config.routes.end(),
                             [&](const RouteConfig& r) { return r.toUID == uid; });
    }

    std::shared_ptr<LevelUnit> unit;
};

// One fixture with every kind of element: the signature lists them in their fixed order, each group
// sorted where it is a set and in model order where order matters to the engine.
TEST_F(GraphStoreScenes, TheTopologyNamesEverythingOnlyARebuildChanges) {
    PatchEndpoint mic = device("mic");
    mic.chainID = kChain;
    // Echo cancelling without a named output appears as "std" in the signature, while cam below
    // names spk. The player has none and shows "-".
    mic.echoCancelEnabled = true;
    PatchEndpoint cam = device("cam");
    cam.echoCancelEnabled = true;
    cam.echoOutputUID = "spk";
    PatchEndpoint spk = device("spk");
    spk.pairCount = 2;
    PatchEndpoint phones = device("phones");
    // An unplugged sink is missing from the "sink:" group but keeps its "k:" line, marked false,
    // so plugging it in changes the signature.
    phones.connected = false;
    auto store = makeStore(PatchConfig{
        .id = kPatch,
        .name = "Edit",
        .sources = {mic, program("com.example.player"), cam},
        .sinks = {spk, phones},
        .chains = {PatchConfig::Chain{.id = kChain, .filters = {PatchConfig::Filter{.id = kSlot}}}},
        .routes = {RouteConfig{.id = kRoute1, .fromChain = kChain, .toUID = "spk", .toPair = 1},
                   RouteConfig{.id = kRoute2, .fromPair = 0, .toUID = "phones"}},
        .routesMigrated = true,
        .laneRoutesMigrated = true});

    const std::string c1 = kChain.uuidString(), d1 = kSlot.uuidString();
    // A dash stands for a value that is not set. In the first route the fields after its ID read:
    // no source, the chain, no source pair, then spk and pair 1. The second has source pair 0 and
    // goes to pair 0 of phones. The patch's own device is listed although the configuration does
    // not name it.
    EXPECT_THAT(store->document().sceneTopology(),
                ElementsAre("src:cam,mic", "app:com.example.player", "sink:" + kOwn + ",spk", "s:cam>-|spk",
                            "s:com.example.player>-|-", "s:mic>" + c1 + "|std", "k:" + kOwn + "|true|1",
                            "k:phones|false|1", "k:spk|true|2", "c:" + c1 + "|" + d1,
                            "r:" + kRoute1.uuidString() + "|-|" + c1 + "|-|spk|1",
                            "r:" + kRoute2.uuidString() + "|-|-|0|phones|0"));
}

// A running patch takes a scene over live when nothing structural changed, else it rebuilds.
TEST_F(GraphStoreScenes, ARunningPatchTakesLevelsOverLiveAndRebuildsForStructure) {
    // Live cases change only values the signature leaves out, such as gains, mutes, route channels
    // and on/off switches. The others alter it: a new slot, another pair, a lost chain, an
    // unplugged sink. Switching a sink off is live, but unplugging it is not.
    const struct {
        const char* name;
        std::function<void(PatchConfig&)> change;
        bool live;
    } cases[] = {
        {"mute and route gain",
         [](PatchConfig& c) {
             c.sources[0].muted = true;
             routeTo(c, "spk").gain = 0.5f;
         },
         true},
        {"route channels", [](PatchConfig& c) { routeTo(c, "spk").fromChannel = RouteConfig::left; }, true},
        {"chain gain, filter off",
         [](PatchConfig& c) {
             c.chains[0].gain = 0.5f;
             c.chains[0].filters[0].enabled = false;
         },
         true},
        {"output gain, group",
         [](PatchConfig& c) {
             c.outputGain = 0.5f;
             c.linkGroups = {LinkGroup{.name = "G", .memberUIDs = {"mic"}, .gain = 0.5f}};
         },
         true},
        {"sink off", [](PatchConfig& c) { c.sinks[1].enabled = false; }, true},
        {"filter added",
         [](PatchConfig& c) {
             // The new filter changes the chain's line in the signature and also brings a unit
             // that has yet to be loaded.
             c.chains[0].filters.push_back(
                 PatchConfig::Filter{.descriptor = AudioUnitDescriptor::highPass()});
         },
         false},
        {"route to another pair", [](PatchConfig& c) { routeTo(c, "spk").toPair = 1; }, false},
        {"source off its chain", [](PatchConfig& c) { c.sources[0].chainID.reset(); }, false},
        {"echo cancelling", [](PatchConfig& c) { c.sources[0].echoCancelEnabled = true; }, false},
        {"sink unplugged", [](PatchConfig& c) { c.sinks[1].connected = false; }, false},
        {"pair count", [](PatchConfig& c) { c.sinks[0].pairCount = 2; }, false},
        {"new source", [](PatchConfig& c) { c.sources.push_back(device("phones")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = running();
        // Kept only to compare addresses: after a live scene the store must still use this very
        // engine.
        const PatchEngine* engine = store->engine();
        // The scene starts as a copy of the running patch, so the one change made to it is the
        // only reason for the path taken.
        PatchConfig scene = store->snapshot();
        c.change(scene);

        store->applyScene(scene);
        EXPECT_GT(mutations, 0);
        if (c.live) {
            EXPECT_THAT(rebuildReasons(), IsEmpty());
            EXPECT_THAT(log.messages(Category::graph), Contains(kLive));
            EXPECT_EQ(store->engine(), engine);
        } else {
            EXPECT_THAT(rebuildReasons(), ElementsAre("Szene"));
            EXPECT_THAT(log.messages(Category::graph), Not(Contains(kLive)));
        }
        // Gives a pending rebuild time to finish. Either way the patch has to be running
        // afterwards.
        VirtualTime::advance(400ms);
        EXPECT_TRUE(store->isRunning());
        store->stop();
    }
}

// What the live path hands the engine is heard at once: a muted source, a quieter route, the
// output gain; the audio runs on through the switch.
TEST_F(GraphStoreScenes, ALiveSceneIsHeardAtTheOutputs) {
    auto store = running();
    ASSERT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
    const PatchConfig loud = store->snapshot();

    PatchConfig quiet = loud;
    // The gains multiply. The route to spk has 0.5 and the output 0.5, which makes 0.25 there;
    // spk2 keeps its route gain and gets only the output's 0.5.
    routeTo(quiet, "spk").gain = 0.5f;
    quiet.outputGain = 0.5f;
    store->applyScene(quiet);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS * 0.25f, 2e-3f);
    EXPECT_NEAR(level("spk2", 0), kSineRMS * 0.5f, 2e-3f);

    PatchConfig muted = loud;
    muted.sources[0].muted = true;
    store->applyScene(muted);
    VirtualTime::advance(200ms);
    EXPECT_LT(level("spk", 0), 1e-4f);
    EXPECT_LT(level("spk2", 0), 1e-4f);

    // Going back to the first snapshot must undo both the mute and the gains. The empty list of
    // rebuild reasons below covers all three scenes.
    store->applyScene(loud);
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);
    EXPECT_THAT(rebuildReasons(), IsEmpty());
    store->stop();
}

// A slot that keeps its id and unit type keeps its loaded unit and only takes the stored state; one
// that names another unit type gets a new slot, and the old unit's editor closes.
TEST_F(GraphStoreScenes, LoadedUnitsSurviveASceneThatKeepsTheirSlot) {
    // Two states the store must turn down before they reach the unit: bytes that are no property
    // list, and a list nested too deeply. Their cases expect 0 state writes.
    const PlistData garbage{'n', 'o', 'p', 'e'};
    const PlistData deep = test::binaryPlistChain(test::hostileDepth);
    // The expected writes and level belong to the unit loaded first, even where the scene replaces
    // it. An equal state is not written again, and a missing one leaves the level at 0.5.
    const struct {
        const char* name;
        std::optional<PlistData> state;
        AudioUnitDescriptor descriptor;
        int stateWrites;
        double level;
        std::optional<PlistData> saved;
        /// Refused by the loaded unit: stored as it was, and the user told.
        bool refused = false;
    } cases[] = {
        {"same state", levelState(0.5), kLevelUnit, 0, 0.5, std::nullopt},
        {"other state", levelState(0.8), kLevelUnit, 1, 0.8, levelState(0.8)},
        {"unreadable state", garbage, kLevelUnit, 0, 0.5, garbage, true},
        {"a state 100 000 deep", deep, kLevelUnit, 0, 0.5, deep, true},
        {"no state", std::nullopt, kLevelUnit, 0, 0.5, std::nullopt},
        {"other unit type", levelState(0.8), AudioUnitDescriptor::highPass(), 0, 0.5, levelState(0.8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The notices are shared by the whole process, so they are reset for each case; otherwise
        // the single notice expected for a refused state would add up over the loop.
        LoadNotices::shared().reset();
        auto store = running(0.5);
        editors.closed.clear();
        PatchConfig scene = store->snapshot();
        scene.chains[0].filters[0].state = c.state;
        scene.chains[0].filters[0].descriptor = c.descriptor;
        // Each case also switches the filter off. The bypass checked below shows that this is
        // taken over even when the state is refused.
        scene.chains[0].filters[0].enabled = false;

        store->applyScene(scene);
        const FilterSlot& slot = store->chains()[0].slots[0];
        EXPECT_EQ(slot.id, kSlot);
        EXPECT_FALSE(slot.enabled);
        EXPECT_EQ(unit->stateWrites, c.stateWrites);
        EXPECT_EQ(unit->level, c.level);
        // The slot stores a state only if the scene brought one that differs from the unit's. For
        // an equal or missing state it holds nothing.
        EXPECT_EQ(slot.savedState, c.saved);
        EXPECT_EQ(LoadNotices::shared().notices().size(), c.refused ? 1u : 0u);
        if (c.refused) {
            // The refused bytes come back unchanged in the next snapshot. Writing the unit's own
            // state there would lose what the user had stored.
            EXPECT_EQ(store->snapshot().chains[0].filters[0].state, c.state);
        }
        if (c.descriptor == kLevelUnit) {
            // Compares the object itself, not its type: the unit was kept and not loaded afresh.
            EXPECT_EQ(slot.unit->audioUnit(), unit);
            EXPECT_TRUE(unit->shouldBypassEffect());
            EXPECT_THAT(editors.closed, IsEmpty());
            EXPECT_THAT(rebuildReasons(), IsEmpty());
        } else {
            // The signature is the same; the unit still to load forces the rebuild.
            EXPECT_EQ(slot.unit, nullptr);
            // An ASSERT, because the next line reads the first entry.
            ASSERT_EQ(editors.closed.size(), 1u);
            EXPECT_EQ(editors.closed[0]->audioUnit(), unit);
            EXPECT_THAT(rebuildReasons(), ElementsAre("Szene"));
        }
        VirtualTime::advance(400ms);
        store->stop();
    }
}

// A stopped patch takes the configuration over and stays stopped; what identifies the patch is its
// own, the own device sink is always there and on, and a migration is never taken back.
TEST_F(GraphStoreScenes, AStoppedPatchTakesTheConfigurationAndStaysStopped) {
    auto store = patch({device("mic")}, {device("spk")}, {RouteConfig{.fromSource = "mic", .toUID = "spk"}});
    test::internals(*store).setChains({FilterChain{
        .id = kChain,
        .slots = {FilterSlot{.id = kSlot,
                             .descriptor = kLevelUnit,
                             .unit = std::make_shared<AudioUnitNode>(std::make_shared<LevelUnit>(0.5))}}}});
    // The scene below says the routes are not migrated. Only a patch that already is can show that
    // this flag is not taken back.
    ASSERT_TRUE(store->routesMigrated());
    mutations = 0;
    PatchEndpoint own = device(kOwn);
    // The scene names the patch's own device as switched off, to show that the store turns it on
    // regardless.
    own.enabled = false;
    // Differs from the patch in ID, name and icon and claims to be running. None of these may be
    // adopted, whereas gain, mute, routes and the exclusive list are.
    const PatchConfig scene{
        .id = UUID::random(),
        .name = "Andere",
        .sources = {device("mic"), device("FerrowaveLoop")},
        .sinks = {device("phones"), device("FerrowaveLoop"), own},
        .chains = {PatchConfig::Chain{
            .id = kChain,
            .filters = {PatchConfig::Filter{.id = kSlot, .descriptor = kLevelUnit, .enabled = false}}}},
        .outputGain = 0.7f,
        .outputMuted = true,
        .icon = "mic",
        .color = "red",
        .running = true,
        .routes = {},
        .routesMigrated = false,
        .laneRoutesMigrated = false,
        .exclusiveRestoreUIDs = std::vector<std::string>{"spk"}};

    store->applyScene(scene);
    EXPECT_FALSE(store->isRunning());
    EXPECT_EQ(store->engine(), nullptr);
    EXPECT_EQ(store->id(), kPatch);
    EXPECT_EQ(store->name(), "Edit");
    EXPECT_EQ(store->iconName(), "waveform");
    // The loopback device stays on the source side and is dropped only from the sinks, which is
    // enough to break the loop.
    EXPECT_THAT(uids(store->sources()), ElementsAre("mic", "FerrowaveLoop"));
    // A loopback device on both sides would feed the patch into itself.
    EXPECT_THAT(uids(store->sinks()), ElementsAre("phones", kOwn));
    EXPECT_TRUE(endpoint(store->sinks(), kOwn).enabled);
    EXPECT_EQ(store->outputGain(), 0.7f);
    EXPECT_TRUE(store->outputMuted());
    EXPECT_THAT(store->routes(), IsEmpty());
    EXPECT_TRUE(store->routesMigrated());
    EXPECT_EQ(store->exclusiveRestoreUIDs(), std::vector<std::string>{"spk"});
    // The switched-off filter reaches the loaded unit although no engine runs, so the next start
    // begins with the right bypass.
    EXPECT_TRUE(store->chains()[0].slots[0].unit->audioUnit()->shouldBypassEffect());
    EXPECT_GT(mutations, 0);

    // Without the own device sink, the scene gets it back.
    PatchConfig without = scene;
    without.sinks = {device("phones")};
    store->applyScene(without);
    // The own device is added behind the sinks the scene lists, so their order is kept.
    EXPECT_THAT(uids(store->sinks()), ElementsAre("phones", kOwn));
}

TEST_F(GraphStoreScenes, ASourceTheSceneRemovesLetsGoOfItsHardwareModel) {
    auto controller = std::make_shared<ShureMV7Controller>(std::make_shared<test::FakeMV7Transport>(), 5s, 1s);
    auto store = patch({device("mic"), device("phones")});
    auto leaving = std::make_shared<HardwareDSPStatusModel>(controller);
    auto staying = std::make_shared<HardwareDSPStatusModel>(controller);
    // Both models observe the same controller. Only the source that leaves may lose its observer,
    // and the one that stays must keep the same model object.
    test::internals(*store).setHardwareDSPModels({{"phones", leaving}, {"mic", staying}});

    PatchConfig scene = store->snapshot();
    scene.sources = {device("mic")};
    store->applyScene(scene);
    EXPECT_EQ(store->hardwareDSPModel("phones"), nullptr);
    EXPECT_EQ(leaving->observerID(), std::nullopt);
    EXPECT_EQ(store->hardwareDSPModel("mic"), staying);
    EXPECT_NE(staying->observerID(), std::nullopt);
}

// The stored hardware levels come back where they differ: silence as a mute, a volume on a muted
// device with the mute cleared, differences within 0.005 left alone.
TEST_F(GraphStoreScenes, HardwareLevelsComeBackWhereTheyDiffer) {
    // The first two values set up the device, the third is the one in the scene and the last two
    // are expected. A stored 0.503 is 0.003 away from 0.5 and is ignored; 0.51 is 0.01 away and is
    // written.
    const struct {
        const char* name;
        float current;
        bool muted;
        float stored;
        float device;
        bool mutedAfter;
    } cases[] = {
        {"silence mutes", 0.5f, false, 0.0f, 0.0f, true},
        {"a volume unmutes", 0.0f, true, 0.5f, 0.5f, false},
        {"within the tolerance", 0.5f, false, 0.503f, 0.5f, false},
        {"beyond it", 0.5f, false, 0.51f, 0.51f, false},
        {"muted stays muted", 0.0f, true, 0.0f, 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = patch({device("mic")}, {device("spk"), device("phones")});
        // Reads the devices' volumes and mutes into the store first. The check below needs an
        // entry for spk, and the scene is compared with these values.
        test::internals(*store).refreshOutputVolumes();
        test::internals(*store).refreshInputControls();
        store->setOutputVolume("spk", c.current);
        if (c.muted) store->setOutputHWMute("spk", true);
        // Makes sure the case starts as described; otherwise "a volume unmutes" could pass without
        // there having been a mute.
        ASSERT_EQ(test::outputHWMuted(*store).at("spk"), c.muted);

        // The headphones have no volume to set: their stored value is passed over.
        store->applySceneHardware({.outputVolumes = {{"spk", c.stored}, {"phones", 0.0f}},
                                   .inputVolumes = {{"mic", 0.3f}},
                                   .inputMuted = {{"mic", true}}});
        // Read from the device and not from the store, so the value must really have been written
        // to the hardware.
        EXPECT_FLOAT_EQ(*DeviceVolume::get(*hardware.deviceID("spk"), HALScope::output), c.device);
        EXPECT_EQ(test::outputHWMuted(*store).at("spk"), c.mutedAfter);
        EXPECT_FALSE(test::outputHWMuted(*store).contains("phones"));
        // For the microphone, volume and mute are stored apart and both apply: it ends at 0.3 and
        // muted. Only for outputs does a stored volume clear the mute.
        EXPECT_FLOAT_EQ(*DeviceVolume::get(*hardware.deviceID("mic"), HALScope::input), 0.3f);
        EXPECT_EQ(DeviceMute::get(*hardware.deviceID("mic"), HALScope::input), true);
        EXPECT_TRUE(test::inputHWMuted(*store).at("mic"));
    }
}

}  // namespace
}  // namespace fw
