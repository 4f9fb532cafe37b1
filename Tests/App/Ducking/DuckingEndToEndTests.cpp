// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "App/Ducking/DuckCoordinatorFixture.hpp"
#include "App/Meters/MeterDemand.hpp"
#include "App/Support/DevicesStoreFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

/// A voice-level tone, −10 dBFS, far over the rule's −32 dB threshold.
const SimulatedSignal kVoice = SimulatedSignal::sine(300, 0.3f);

// Patch A: the microphone (muted in the mix, so only its rule acts) and a line input, to outputs spk1
// and spk2. Patch B: a program playing music to spkB1, a guest microphone to spkB2. Both are loaded by
// the device store from its file, with a duck coordinator of their own; the microphone's rule lowers by
// 18 dB with an attack of 20 ms and a release of 400 ms.
class DuckingEndToEnd : public test::DevicesStoreTest, public test::DuckingTestValues {
protected:
    DuckingEndToEnd() {
        addDevice(microphone());
        addDevice(inputDevice("line"));
        addDevice(inputDevice("guest"));
        for (const char* uid : {"spk1", "spk2", "spkB1", "spkB2"}) addDevice(outputDevice(uid));
        hardware.setInputSignal("line", SimulatedSignal::sine(1000, 0.5f));
        hardware.setInputSignal("guest", SimulatedSignal::sine(700, 0.5f));
        SimulatedProcessSpec music;
        music.pid = 301;
        music.bundleID = "org.example.music";
        music.applicationBundleID = "org.example.music";
        music.signal = SimulatedSignal::sine(500, 0.5f);
        music.playing = true;
        hardware.startProcess(music);
    }

    /// Loads both patches, the microphone with `micRule`, and starts them.
    void load(std::optional<DuckRule> micRule) {
        PatchEndpoint voice = device("mic");
        voice.muted = true;
        voice.duckRule = std::move(micRule);
        writeDevicesFile(std::vector<PatchConfig>{
            {.id = kA, .name = "A", .sources = {voice, device("line")}, .sinks = {device("spk1"), device("spk2")}},
            {.id = kB,
             .name = "B",
             .sources = {program("org.example.music"), device("guest")},
             .sinks = {device("spkB1"), device("spkB2")},
             .routes = {route("org.example.music", "spkB1"), route("guest", "spkB2")},
             .routesMigrated = true}});
        const GraphStoreServices patchServices{driver, sounds, airPlay, editors, MonitorVolume::shared(), coordinator};
        devices = std::make_unique<DevicesStore>(DevicesStoreServices{
            patchServices, coordinator, HotkeyHookup::none(), ControlServers::none(), hardwareDSP, lifecycle});
        for (const auto& patch : devices->devices()) {
            showDevices(*patch);
            start(*patch);
            ASSERT_TRUE(patch->isRunning()) << patch->name();
        }
        // The device store looks at the patches again 1.5 s after its first driver sync.
        VirtualTime::advance(2s);
    }

    static SimulatedDeviceSpec microphone() {
        SimulatedDeviceSpec mic = inputDevice("mic");
        mic.bufferFrameSize = 512;
        return mic;
    }

    static RouteConfig route(std::string from, std::string to) {
        return RouteConfig{.fromSource = std::move(from), .toUID = std::move(to)};
    }

    /// The level an output plays now (its last 5 ms), in dB.
    float db(std::string_view output) { return 20 * std::log10(hardware.outputLevel(output, 0, 240)); }

    std::map<std::string, float> levels() {
        std::map<std::string, float> dbs;
        for (const char* uid : {"spk1", "spk2", "spkB1", "spkB2"}) dbs[uid] = db(uid);
        return dbs;
    }

    /// Milliseconds, in 1 ms steps, until `output` has come from 10 % to 90 % of the way between the two
    /// gains (measured in linear level against `full`): 2.2 time constants of the rule's envelope.
    double tenToNinetyMs(std::string_view output, float full, float fromGain, float toGain) {
        const auto reached = [&](float fraction) {
            const float gain = hardware.outputLevel(output, 0, 240) / full;
            const float target = fromGain + fraction * (toGain - fromGain);
            return toGain < fromGain ? gain <= target : gain >= target;
        };
        int ten = -1;
        for (int ms = 1; ms <= 3000; ++ms) {
            VirtualTime::advance(1ms);
            if (ten < 0 && reached(0.1f)) ten = ms;
            if (ten >= 0 && reached(0.9f)) return ms - ten;
        }
        return -1;
    }

    GraphStore& a() { return *devices->devices()[0]; }

    DuckCoordinator coordinator{DuckBus::shared()};
    // After the coordinator, so that it goes first and lets go of the coordinator.
    std::unique_ptr<DevicesStore> devices;
};

TEST_F(DuckingEndToEnd, AMicrophoneLowersItsTargetsInBothPatchesWithItsAttackAndRelease) {
    load(std::nullopt);
    const auto before = levels();
    for (const auto& [uid, level] : before) EXPECT_NEAR(level, -9.03, 0.1) << uid;  // a 0.5 sine

    const float floor = std::pow(10.0f, -18.0f / 20);
    const float full = hardware.outputLevel("spk1", 0, 240);
    // The device store tells the coordinator the patch's change, and it follows.
    a().setDuckRule("mic", rule({DuckTarget::sink(kA, "spk1"), DuckTarget::source(kB, "org.example.music")}));
    VirtualTime::advance(500ms);
    // A silent microphone lowers nothing.
    for (const auto& [uid, level] : levels()) EXPECT_NEAR(level, before.at(uid), 0.05) << uid;

    hardware.setInputSignal("mic", kVoice);
    // 2.2 × 20 ms; the envelope steps once per 512-frame buffer (10.7 ms).
    EXPECT_NEAR(tenToNinetyMs("spk1", full, 1, floor), 44, 12);
    VirtualTime::advance(300ms);
    const auto ducked = levels();
    EXPECT_NEAR(ducked.at("spk1"), before.at("spk1") - 18, 0.3);
    EXPECT_NEAR(ducked.at("spkB1"), before.at("spkB1") - 18, 0.3);
    EXPECT_NEAR(ducked.at("spk2"), before.at("spk2"), 0.05);
    EXPECT_NEAR(ducked.at("spkB2"), before.at("spkB2"), 0.05);
    // The meters of a watched patch show who lowers what.
    const auto view = MeterDemand::shared().watch();
    VirtualTime::advance(100ms);
    EXPECT_EQ(a().levels().duckBadges(), (LevelModel::Badges{{"sink:spk1", {-18, "mic"}}}));
    EXPECT_EQ(devices->devices()[1]->levels().duckBadges(),
              (LevelModel::Badges{{"org.example.music", {-18, "mic"}}}));

    hardware.setInputSignal("mic", SimulatedSignal::silence());
    // 2.2 × 400 ms.
    EXPECT_NEAR(tenToNinetyMs("spkB1", full, floor, 1), 880, 25);
    VirtualTime::advance(2s);
    for (const auto& [uid, level] : levels()) EXPECT_NEAR(level, before.at(uid), 0.05) << uid;
    EXPECT_EQ(a().levels().duckBadges(), (LevelModel::Badges{{"sink:spk1", {0, "mic"}}}));
}

TEST_F(DuckingEndToEnd, TheMicrophoneDucksWhileItsPatchIsStoppedFollowsUnplugAndReplugAndGoesWithItsPatch) {
    // Served from the moment the device store has loaded the patches.
    load(rule({DuckTarget::source(kB, "org.example.music")}));
    const float music = db("spkB1");
    a().stop();
    hardware.setInputSignal("mic", kVoice);
    VirtualTime::advance(500ms);
    EXPECT_NEAR(db("spkB1"), music - 18, 0.3);

    // Unplugged: by the next heartbeat the music is back and the rule waits for its microphone.
    ASSERT_TRUE(hardware.removeDevice("mic"));
    VirtualTime::advance(DuckCoordinator::heartbeatInterval + 100ms);
    EXPECT_NEAR(db("spkB1"), music, 0.05);
    EXPECT_EQ(coordinator.unavailable().size(), 1u);
    EXPECT_THAT(coordinator.badges(kB), IsEmpty());

    // Plugged back in, still speaking: ducking again by the next heartbeat.
    addDevice(microphone());
    hardware.setInputSignal("mic", kVoice);
    VirtualTime::advance(DuckCoordinator::heartbeatInterval + 300ms);
    EXPECT_THAT(coordinator.unavailable(), IsEmpty());
    EXPECT_NEAR(db("spkB1"), music - 18, 0.3);
    EXPECT_NEAR(db("spkB2"), music, 0.05);

    // The microphone's patch removed: its rule goes with it, and the music comes back at once.
    devices->remove(kA);
    VirtualTime::advance(300ms);
    EXPECT_NEAR(db("spkB1"), music, 0.05);
    EXPECT_THAT(coordinator.slotByRule(), IsEmpty());
    EXPECT_FALSE(coordinator.heartbeatPending());
}

// A removed source, output or patch is lowered no longer, and the rule keeps naming it until the user
// takes it out of the rule (its editor shows it as unavailable): the rule is the user's, and the target
// may come back. The removed source or output leaves its link group, and the running patch's cables to it
// go with the rebuild; the file holds what the patches hold.
TEST_F(DuckingEndToEnd, ARemovedSourceOutputOrPatchIsLoweredNoLongerAndStaysNamedByTheRule) {
    const struct {
        const char* what;
        DuckTarget removed;
        std::function<void(DevicesStore&)> remove;
        /// The source or output removed; none for the patch.
        const char* uid;
    } cases[] = {
        {"a source", DuckTarget::source(kB, "org.example.music"),
         [](DevicesStore& d) { d.devices()[1]->removeSource("org.example.music"); }, "org.example.music"},
        {"an output", DuckTarget::sink(kB, "spkB1"), [](DevicesStore& d) { d.devices()[1]->removeSink("spkB1"); },
         "spkB1"},
        {"a patch", DuckTarget::patch(kB), [](DevicesStore& d) { d.remove(kB); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        devices.reset();
        const DuckRule kept = rule({c.removed, DuckTarget::sink(kA, "spk2")});
        load(kept);
        GraphStore& b = *devices->devices()[1];
        b.createLinkGroup(LinkGroup::Kind::source, std::nullopt, {"org.example.music", "guest"});
        b.createLinkGroup(LinkGroup::Kind::sink, std::nullopt, {"spkB1", "spkB2"});
        VirtualTime::advance(1s);
        ASSERT_EQ(coordinator.masks().size(), 2u);

        c.remove(*devices);
        VirtualTime::advance(1s);
        EXPECT_EQ(coordinator.masks(), (std::map<UUID, DuckCoordinator::Masks>{{kA, {.sinks = {{"spk2", 1}}}}}));
        EXPECT_EQ(a().sources()[0].duckRule->targets, kept.targets);
        const auto stored = storedPatches();
        EXPECT_EQ(stored[0].sources[0].duckRule->targets, kept.targets);
        if (!c.uid) {
            EXPECT_EQ(stored.size(), 1u);
            continue;
        }
        ASSERT_EQ(stored.size(), 2u);
        const std::string uid = c.uid;
        for (const auto& group : stored[1].linkGroups) EXPECT_THAT(group.memberUIDs, Not(Contains(uid)));
        for (const auto& r : stored[1].routes) {
            EXPECT_NE(r.fromSource, uid);
            EXPECT_NE(r.toUID, uid);
        }
    }
}

}  // namespace
}  // namespace fw
