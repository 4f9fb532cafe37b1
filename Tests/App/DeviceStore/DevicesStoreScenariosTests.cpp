// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>


#include "App/Support/DevicesStoreFixture.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;


/// A microphone playing a sine and four speakers with a volume, "spkA" … "spkD".
class DevicesStoreScenarios : public test::DevicesStoreTest {
protected:
    DevicesStoreScenarios() {
        addDevice(inputDevice("mic"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
        for (const char* uid : {"spkA", "spkB", "spkC", "spkD"}) {
            auto speaker = outputDevice(uid);
            speaker.outputVolume = SimulatedDeviceSpec::masterVolume(0.6f);
            addDevice(speaker);
        }
    }

    static PatchConfig config(const char* name, const char* sink, bool running) {
        return PatchConfig{
            .name = name, .sources = {device("mic")}, .sinks = {device(sink)}, .running = running};
    }

    /// The device store over these patches, those stored as running started as at a launch.
    std::unique_ptr<DevicesStore> launch(const std::vector<PatchConfig>& patches) {
        writeDevicesFile(patches);
        auto store = makeDevices();
        store->requestMicAndRefreshAll();
        VirtualTime::advance(1s);
        return store;
    }

    static Scenario named(const DevicesStore& store, std::string_view name) {
        return *store.scenarios().scenario(name);
    }
    std::vector<std::string> graphLog() const { return log.messages(FWLog::Category::graph); }
};

TEST_F(DevicesStoreScenarios, ApplyingStopsThenTakesOverThenStartsThenRestoresTheHardwareAndTheDucking) {
    const auto store = launch({config("Eins", "spkA", true), config("Zwei", "spkA", false),
                               config("Drei", "spkC", true), config("Vier", "spkD", false)});
    GraphStore& eins = *store->devices()[0];
    GraphStore& zwei = *store->devices()[1];
    GraphStore& drei = *store->devices()[2];
    GraphStore& vier = *store->devices()[3];
    ASSERT_TRUE(eins.isRunning());
    ASSERT_TRUE(drei.isRunning());
    store->recordNewScenario("Jetzt", "desktopcomputer");

    // "Abend", recorded before "Vier" existed: "Eins" stopped with another output (taken over live it
    // would rebuild), "Zwei" running on another output, "Drei" running at half its microphone's gain,
    // a patch deleted since, and the volume of "Vier"'s speaker.
    auto [configs, hardwareLevels] = store->sceneState();
    configs.pop_back();
    configs[0].running = false;
    configs[0].sinks = {device("spkB")};
    configs[1].running = true;
    configs[1].sinks = {device("spkB")};
    configs[1].routes.clear();
    configs[2].sources[0].gainL = configs[2].sources[0].gainR = 0.5f;
    configs.push_back(config("Gelöscht", "spkA", true));
    hardwareLevels.outputVolumes["spkD"] = 0.3f;
    const Scenario abend{
        .name = "Abend", .icon = "house.fill", .configs = configs, .hardware = hardwareLevels};
    auto list = store->scenarios().scenarios();
    list.push_back(abend);
    store->scenarios().setScenarios(list);

    drei.setOutputGain(0.8f);  // changed under "Jetzt"
    const PatchEngine* dreiEngine = drei.engine();
    ducking.calls.clear();
    log.clear();
    store->applyScenario(abend.id);

    EXPECT_EQ(store->scenarios().activeID(), abend.id);
    EXPECT_FLOAT_EQ(named(*store, "Jetzt").configs->at(2).outputGain, 0.8f);
    EXPECT_FALSE(eins.isRunning());
    EXPECT_EQ(eins.sinks().front().uid, "spkB");
    EXPECT_THAT(rebuildReasons("Eins"), IsEmpty());  // stopped before its configuration changed
    EXPECT_TRUE(zwei.isRunning() || test::internals(zwei).pendingStart());
    EXPECT_THAT(rebuildReasons("Zwei"), ElementsAre("Start"));  // started once, on the new configuration
    EXPECT_EQ(drei.engine(), dreiEngine);
    EXPECT_THAT(rebuildReasons("Drei"), IsEmpty());
    EXPECT_FLOAT_EQ(drei.outputGain(), 1.0f);
    EXPECT_FALSE(vier.isRunning());
    EXPECT_EQ(vier.sinks().front().uid, "spkD");
    EXPECT_FLOAT_EQ(*DeviceVolume::get(*hardware.deviceID("spkD"), HALScope::output), 0.3f);
    EXPECT_EQ(store->devices().size(), 4u);
    ASSERT_GE(ducking.calls.size(), 2u);
    EXPECT_THAT(std::vector(ducking.calls.end() - 2, ducking.calls.end()),
                ElementsAre("migrateLegacy", "refresh"));
    EXPECT_THAT(graphLog(), Contains("Szenario angewendet: Abend"));

    VirtualTime::advance(1s);
    EXPECT_TRUE(zwei.isRunning());
    EXPECT_LT(level("spkA", 0), 1e-4f);
    EXPECT_NEAR(level("spkB", 0), kSineRMS, 2e-3f);
    EXPECT_NEAR(level("spkC", 0), kSineRMS * 0.5f, 2e-3f);
    // The save that follows the edits records the new state into "Abend".
    const std::vector<PatchConfig> recorded = *named(*store, "Abend").configs;
    ASSERT_EQ(recorded.size(), 4u);
    EXPECT_FALSE(recorded[0].running);
    EXPECT_TRUE(recorded[1].running);
    EXPECT_EQ(recorded[3].name, "Vier");
}

TEST_F(DevicesStoreScenarios, ScenariosWithoutConfigurationsAnUnknownIdAndTheActiveScenarioChangeNoPatch) {
    const auto store = launch({config("Eins", "spkA", true)});
    GraphStore& eins = *store->devices()[0];
    ASSERT_TRUE(eins.isRunning());
    const PatchEngine* engine = eins.engine();

    // Recording with none active writes only the new scenario; with one active, records into it first.
    const UUID jetzt = store->recordNewScenario("Jetzt", "desktopcomputer");
    eins.setOutputGain(0.7f);
    const UUID morgen = store->recordNewScenario("Morgen", "laptopcomputer");
    ASSERT_EQ(store->scenarios().scenarios().size(), 2u);
    EXPECT_EQ(store->scenarios().scenarios()[1].id, morgen);
    EXPECT_EQ(store->scenarios().activeID(), morgen);
    EXPECT_FLOAT_EQ(named(*store, "Jetzt").configs->at(0).outputGain, 0.7f);

    ducking.calls.clear();
    log.clear();
    store->applyScenario(UUID::random());
    EXPECT_EQ(store->scenarios().activeID(), morgen);
    EXPECT_THAT(ducking.calls, IsEmpty());
    EXPECT_THAT(graphLog(), IsEmpty());

    // An older scenario without configurations, or with an empty list: only the record, the ducking
    // and the log line.
    auto list = store->scenarios().scenarios();
    list.push_back(Scenario{.name = "Alt", .icon = "airplane"});
    list.push_back(Scenario{.name = "Leer", .icon = "airplane", .configs = std::vector<PatchConfig>{}});
    store->scenarios().setScenarios(list);
    for (const char* name : {"Alt", "Leer"}) {
        SCOPED_TRACE(name);
        eins.setOutputGain(0.5f);
        ducking.calls.clear();
        log.clear();
        const UUID previous = *store->scenarios().activeID();
        store->applyScenario(named(*store, name).id);
        EXPECT_EQ(store->scenarios().activeID(), named(*store, name).id);
        const auto& before = store->scenarios().scenarios();
        const auto recorded =
            std::find_if(before.begin(), before.end(), [&](const Scenario& s) { return s.id == previous; });
        EXPECT_FLOAT_EQ(recorded->configs->at(0).outputGain, 0.5f);
        EXPECT_FLOAT_EQ(eins.outputGain(), 0.5f);
        EXPECT_THAT(ducking.calls, ElementsAre("migrateLegacy", "refresh"));
        EXPECT_THAT(graphLog(), ElementsAre(std::string("Szenario angewendet: ") + name));
    }

    // A running patch saved as running takes over its levels in place; the active scenario applied
    // again takes over the state it has just recorded.
    store->applyScenario(jetzt);
    EXPECT_FLOAT_EQ(eins.outputGain(), 0.7f);
    store->applyScenario(jetzt);
    EXPECT_FLOAT_EQ(eins.outputGain(), 0.7f);
    EXPECT_EQ(eins.engine(), engine);
    EXPECT_THAT(rebuildReasons("Eins"), IsEmpty());
    VirtualTime::advance(200ms);
    EXPECT_NEAR(level("spkA", 0), kSineRMS * 0.7f, 2e-3f);
}

}  // namespace
}  // namespace fw
