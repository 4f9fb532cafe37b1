// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "App/Support/GraphStoreEditingFixture.hpp"
#include "App/Support/HardwareColumns.hpp"
#include "FerrowaveCore/Devices/DeviceControls.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Category = FWLog::Category;

const AudioObjectPropertyAddress kRate{HALSelector::nominalSampleRate};

class GraphStoreSampleRates : public test::GraphStoreEditingTest {
protected:
    /// Another program sets the device's rate.
    void rateChangedOutside(const std::string& uid, double rate) {
        hardware.changeProperty(*hardware.deviceID(uid), kRate, rate);
    }
    static double rateOf(const std::string& uid) {
        for (const auto& device : AudioDeviceLister::allDevices())
            if (device.uid == uid) return device.sampleRate;
        return 0;
    }

    /// A patch holding the speaker "spk2" at 48 kHz, shown the devices as they are now.
    std::unique_ptr<GraphStore> holding(std::vector<PatchEndpoint> sources = {device("mic")},
                                        const std::string& held = "spk2") {
        std::vector<PatchEndpoint> sinks{device("spk")};
        PatchEndpoint sink = device(held);
        sink.holdSampleRate = 48000;
        sinks.push_back(sink);
        auto store = patch(std::move(sources), std::move(sinks));
        log.clear();
        return store;
    }
};

TEST_F(GraphStoreSampleRates, AHeldRateIsSetBackWithinItsToleranceAndAtMostEveryFiveSeconds) {
    const struct {
        double current;
        std::vector<AudioValueRange> offered;
        bool attempted;
    } cases[] = {
        {47999.5, {{44100, 48000}}, false},
        {44100, {{44100, 44100}, {48000, 48000}}, true},
        {44100, {{44100, 44100}, {96000, 96000}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.current);
        hardware.removeDevice("spk2");
        auto speaker = outputDevice("spk2");
        speaker.sampleRateRanges = c.offered;
        addDevice(speaker);
        rateChangedOutside("spk2", c.current);
        auto store = holding();
        test::internals(*store).enforceHeldSampleRates();
        if (c.attempted)
            EXPECT_THAT(log.lines(Category::hw),
                        ElementsAre("info 48-kHz-Halten[spk2]: 44100 → 48000 Hz gesetzt"));
        else
            EXPECT_THAT(log.lines(Category::hw), IsEmpty());
        EXPECT_EQ(rateOf("spk2"), c.attempted ? 48000 : c.current);
    }

    // A device that refuses is tried again by the device refreshes only after 5 s; the refusal still
    // settles (its refresh finds the rate unchanged and is throttled).
    hardware.removeDevice("spk2");
    auto refusing = outputDevice("spk2");
    refusing.sampleRate = 44100;
    addDevice(refusing);
    hardware.injectFault(*hardware.deviceID("spk2"), kRate, PropertyFault{.writeStatus = -50});
    auto store = holding();
    store->refresh();
    VirtualTime::advance(2s);
    store->refresh();
    EXPECT_THAT(log.lines(Category::hw), ElementsAre("info 48-kHz-Halten[spk2]: 44100 → 48000 Hz abgelehnt"));
    VirtualTime::advance(3s);
    store->refresh();
    EXPECT_EQ(log.lines(Category::hw).size(), 2u);
}

// A Bluetooth headset at its telephone rate because the system records from its microphone: the
// default input moves to another microphone first, the rate follows a second later, the patch
// restarts on it 0.4 s after that.
TEST_F(GraphStoreSampleRates, AHeadsetIsFreedOfItsMicrophoneBeforeItsRateIsHeld) {
    const struct {
        const char* name;
        std::vector<std::string> otherInputs;
        bool headsetMicIsSource;
        std::vector<std::string> lines;
        std::optional<std::string> defaultInput;
        Duration rateAfter;
    } cases[] = {
        {"built-in microphone",
         {"usb-mic", "BuiltInMicrophoneDevice"},
         false,
         {"48-kHz-Halten[Headset]: Standard-Eingabe → Eingebautes Mikrofon (Headset-Mikro freigeben) ok",
          "48-kHz-Halten[Headset]: 24000 → 48000 Hz gesetzt"},
         "BuiltInMicrophoneDevice",
         1s},
        {"another plain input",
         {"BT-MIC", "FW-OTHER", "usb-mic"},
         false,
         {"48-kHz-Halten[Headset]: Standard-Eingabe → usb-mic (Headset-Mikro freigeben) ok",
          "48-kHz-Halten[Headset]: 24000 → 48000 Hz gesetzt"},
         "usb-mic",
         1s},
        {"no other input",
         {},
         false,
         {"48-kHz-Halten[Headset]: 24000 → 48000 Hz gesetzt"},
         "AA-BB:input",
         0s},
        {"its microphone feeds the patch",
         {"BuiltInMicrophoneDevice"},
         true,
         {"48-kHz-Halten[Headset]: übersprungen — Headset-Mikro ist Quelle dieses Patches"},
         "AA-BB:input",
         0s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hardware.reset();
        hardware.installDriver();
        auto headphones = outputDevice("AA-BB:output");
        headphones.name = "Headset";
        headphones.transport = HALTransport::bluetooth;
        headphones.sampleRate = 24000;
        headphones.sampleRateRanges = {{24000, 24000}, {48000, 48000}};
        addDevice(headphones);
        auto headsetMic = inputDevice("AA-BB:input");
        headsetMic.transport = HALTransport::bluetooth;
        addDevice(headsetMic);
        // The patch's microphone is a virtual one: never a choice for the default input.
        auto mic = inputDevice("mic");
        mic.transport = HALTransport::virtualDevice;
        addDevice(mic);
        for (const auto& uid : c.otherInputs) {
            auto input = inputDevice(uid);
            if (uid == "BuiltInMicrophoneDevice") input.name = "Eingebautes Mikrofon";
            if (uid == "BT-MIC") input.transport = HALTransport::bluetoothLE;
            addDevice(input);
        }
        hardware.setDefaultInputDevice("AA-BB:input");
        std::vector<PatchEndpoint> sources{device("mic")};
        if (c.headsetMicIsSource) sources.push_back(device("AA-BB:input"));
        auto store = holding(sources, "AA-BB:output");
        start(*store);
        ASSERT_TRUE(store->isRunning());
        log.clear();

        test::internals(*store).enforceHeldSampleRates();
        EXPECT_EQ(AudioDeviceLister::defaultInputUID(), c.defaultInput);
        if (c.rateAfter > 0s) {
            VirtualTime::advance(c.rateAfter - 1ms);
            EXPECT_EQ(rateOf("AA-BB:output"), 24000);
            VirtualTime::advance(1ms);
        }
        const bool held = !c.headsetMicIsSource;
        EXPECT_EQ(rateOf("AA-BB:output"), held ? 48000 : 24000);
        std::vector<std::string> lines;
        for (const auto& m : log.messages(Category::hw)) lines.push_back(m);
        EXPECT_EQ(lines, c.lines);
        VirtualTime::advance(400ms);
        EXPECT_EQ(rebuildReasons(),
                  held ? std::vector<std::string>{"Sample-Rate-Wechsel"} : std::vector<std::string>{});
        store->stop();
    }
}

// The rate menu and the fix of the rate warning set devices by hand; the patch restarts on them.
TEST_F(GraphStoreSampleRates, RatesSetByHandSettleIntoARestart) {
    auto fixed = outputDevice("fixed");
    fixed.sampleRateSettable = false;
    addDevice(fixed);
    rateChangedOutside("mic", 44100);
    auto store = patch();
    EXPECT_THAT(store->availableSampleRates("spk"), ElementsAre(44100, 48000));
    EXPECT_THAT(store->availableSampleRates("fixed"), IsEmpty());
    EXPECT_THAT(store->availableSampleRates("nobody"), IsEmpty());
    start(*store);
    test::internals(*store).updateWarning();
    ASSERT_EQ(store->sampleRateFixTarget(), 48000);
    log.clear();

    store->setDeviceSampleRate("fixed", 44100);
    store->setDeviceSampleRate("spk", 96000);
    VirtualTime::advance(1s);
    EXPECT_THAT(rebuildReasons(), IsEmpty());

    store->alignSampleRates();
    EXPECT_EQ(rateOf("mic"), 48000);
    VirtualTime::advance(400ms);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Sample-Rate-Wechsel"));
    EXPECT_EQ(store->warning(), std::nullopt);
    EXPECT_EQ(store->sampleRateFixTarget(), std::nullopt);

    log.clear();
    store->setDeviceSampleRate("spk2", 44100);
    VirtualTime::advance(400ms);
    EXPECT_THAT(rebuildReasons(), ElementsAre("Sample-Rate-Wechsel"));
    EXPECT_EQ(store->sampleRateFixTarget(), 48000.0);
    store->stop();
}

// The exclusive state is saved with the patch: a patch restored while its exclusive output is there
// switches nothing, and switches the others on again when it goes.
TEST_F(GraphStoreSampleRates, AnExclusiveOutputsRestoreListSurvivesAReload) {
    PatchEndpoint phones = device("phones");
    phones.exclusiveWhenConnected = true;
    auto store = patch({device("mic")}, {device("spk"), device("spk2"), phones});
    test::internals(*store).enforceExclusiveOutputs();
    ASSERT_THAT(*store->exclusiveRestoreUIDs(), ElementsAre("spk", "spk2"));
    const PatchConfig saved = store->snapshot();
    store.reset();

    auto reloaded = makeStore(saved);
    showDevices(*reloaded);
    log.clear();
    ASSERT_FALSE(endpoint(reloaded->sinks(), "spk").enabled);
    test::internals(*reloaded).enforceExclusiveOutputs();
    EXPECT_THAT(log.messages(Category::graph), IsEmpty());
    EXPECT_THAT(*reloaded->exclusiveRestoreUIDs(), ElementsAre("spk", "spk2"));
    EXPECT_FALSE(endpoint(reloaded->sinks(), "spk").enabled);

    hardware.removeDevice("phones");
    showDevices(*reloaded);
    test::internals(*reloaded).enforceExclusiveOutputs();
    EXPECT_TRUE(endpoint(reloaded->sinks(), "spk").enabled);
    EXPECT_TRUE(endpoint(reloaded->sinks(), "spk2").enabled);
    EXPECT_EQ(reloaded->exclusiveRestoreUIDs(), std::nullopt);
    EXPECT_THAT(log.messages(Category::graph), Contains("Exklusiv[Edit]: getrennt — 2 Ausgänge wieder an"));

    // Nothing was switched off: the state still ends, with its line.
    auto alone = makeStore(PatchConfig{.name = "Allein", .exclusiveRestoreUIDs = std::vector<std::string>{}});
    showDevices(*alone);
    log.clear();
    test::internals(*alone).enforceExclusiveOutputs();
    EXPECT_EQ(alone->exclusiveRestoreUIDs(), std::nullopt);
    EXPECT_THAT(log.messages(Category::graph),
                ElementsAre("Exklusiv[Allein]: getrennt — 0 Ausgänge wieder an"));
}

// An output muted by its volume at 0 is heard again within a second of the system keys turning it up.
TEST_F(GraphStoreSampleRates, AnOutputTurnedUpFromOutsideIsUnmuted) {
    auto store = patch({device("mic")}, {device("spk"), device("phones")});
    start(*store);
    const AudioObjectID spk = *hardware.deviceID("spk");
    hardware.changeProperty(spk, {HALSelector::volumeScalar, HALScope::output}, 0.0f);
    test::internals(*store).refreshOutputVolumes();
    test::internals(*store).setOutputHWMuted({{"spk", true}, {"phones", true}, {kOwn, true}});
    VirtualTime::advance(200ms);
    ASSERT_LT(level("spk", 0), 1e-4f);

    VirtualTime::advance(1100ms);
    EXPECT_TRUE(test::outputHWMuted(*store).at("spk"));
    hardware.changeProperty(spk, {HALSelector::volumeScalar, HALScope::output}, 0.5f);
    VirtualTime::advance(1050ms);
    EXPECT_FALSE(test::outputHWMuted(*store).at("spk"));
    EXPECT_EQ(test::outputVolumes(*store).at("spk"), 0.5f);
    EXPECT_NEAR(level("spk", 0), kSineRMS, 2e-3f);  // the device's own volume scales it from there
    // Without a volume of its own, only its mute tells; the own device is never released here.
    EXPECT_TRUE(test::outputHWMuted(*store).at("phones"));
    EXPECT_TRUE(test::outputHWMuted(*store).at(kOwn));
    store->stop();
}

}  // namespace
}  // namespace fw
