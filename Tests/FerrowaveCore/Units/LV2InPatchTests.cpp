// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <csignal>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <numbers>

#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/LV2/LV2HostedUnit.hpp"
#include "AudioUnits/LV2/LV2PlugIns.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Units/PluginCrashGuard.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Only the tests' own bundle is on the search path, whatever the machine has installed, and the host
// of plug-ins out of process is the one just built.
const bool searchPathSet = [] {
    // The final argument 1 makes setenv replace a value inherited from the shell. This runs as a
    // static initialiser, ahead of the test bodies, and the result is kept so that a test can
    // assert that both calls succeeded.
    return setenv("LV2_PATH", FW_TEST_LV2_PATH, 1) == 0 && setenv("FERROWAVE_LV2_HOST", FW_TEST_LV2_HOST, 1) == 0;
}();

// GoogleTest constructs a new fixture for each test, so the driver and the two devices are set up
// afresh each time. The tests refer to the devices by the names "mic" and "spk".
class LV2InPatchTest : public test::SimulatedHardwareTest {
protected:
    LV2InPatchTest() {
        LV2PlugIns::enableDiscovery();
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
        addDevice(outputDevice("spk", 2));
    }

    // Returns the first effect of that name and throws if there is none, so a missing plug-in
    // fails the test here rather than at a later assertion.
    static AudioUnitDescriptor installed(const std::string& name) {
        for (const auto& d : AudioUnitDescriptor::installedEffects())
            if (d.name == name) return d;
        throw std::runtime_error("not installed: " + name);
    }

    // The callback writes to a local by reference, so pending work is run before returning. The
    // callback's exception is dropped, and a failed load shows up as a null unit, which callers
    // must assert on.
    std::shared_ptr<AudioUnit> load(const AudioUnitDescriptor& descriptor) {
        std::shared_ptr<AudioUnit> unit;
        descriptor.instantiate([&](std::shared_ptr<AudioUnit> made, std::exception_ptr) { unit = std::move(made); });
        VirtualTime::runPending();
        return unit;
    }

    // Converts a linear level to decibels: 0.354 gives about -9 dB, and a level of 0 gives minus
    // infinity, which fails a EXPECT_NEAR against a finite value.
    float levelDB() { return 20 * std::log10(hardware.outputLevel("spk", 0, 9600)); }
};

TEST_F(LV2InPatchTest, TheCatalogueListsUsablePlugInsByMakerAsForeignUnits) {
    ASSERT_TRUE(searchPathSet);
    std::vector<std::string> listed;
    for (const auto& d : AudioUnitDescriptor::installedEffects())
        if (d.manufacturerName.starts_with("Ferrowave ")) listed.push_back(d.manufacturerName + " / " + d.name);
    // ElementsAre also checks order and count, so an extra plug-in from a matching maker or a
    // different sorting fails the test.
    EXPECT_THAT(listed, ::testing::ElementsAre("Ferrowave Prüfstand / Testverstärker",
                                               "Ferrowave Testwerk / Monoverstärker"));
    const AudioUnitDescriptor gain = installed("Testverstärker");
    EXPECT_TRUE(gain.isThirdParty());
    EXPECT_EQ(gain.componentDescription(), LV2PlugIns::componentDescription("urn:ferrowave:test:gain"));
}

TEST_F(LV2InPatchTest, AGainPlugInLoadedByItsDescriptorIsHeardOnATone) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    const auto unit = load(installed("Testverstärker"));
    ASSERT_TRUE(unit);
    EXPECT_TRUE(unit->isLoadedInProcess());
    unit->parameterTree()->parameterWithAddress(0)->setValue(-12);
    PatchEngine engine(std::vector<std::string>{"mic"}, "spk",
                       std::vector<PatchEngine::Unit>{std::make_shared<AudioUnitNode>(unit)});
    engine.start();
    VirtualTime::advance(2s);
    // A sine of peak 0.5 has an RMS of 0.5/√2 = 0.354, about -9.03 dB. With the gain at -12 the
    // expected level is therefore about -21.03 dB.
    const float sineDB = 20 * std::log10(0.5f / std::numbers::sqrt2_v<float>);
    EXPECT_NEAR(levelDB(), sineDB - 12, 0.3);

    // Bypassing during playback must bring the level back to that of the input, which shows that
    // the drop came from the unit.
    unit->setShouldBypassEffect(true);
    VirtualTime::advance(1s);
    EXPECT_NEAR(levelDB(), sineDB, 0.3);
    engine.stop();
}

TEST_F(LV2InPatchTest, AHostThatCrashesWhilePlayingLeavesThePatchPlayingAndTheCrashGuardEscalates) {
    // Must be set before the unit is loaded: the cast to LV2HostedUnit below yields null for any
    // other kind of unit.
    UserDefaults::standard().set(AudioUnitDescriptor::outOfProcessDefaultsKey, PlistValue(true));
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    const AudioUnitDescriptor gain = installed("Testverstärker");
    const float sineDB = 20 * std::log10(0.5f / std::numbers::sqrt2_v<float>);
    // The order of the verdicts matters: both rounds crash the same descriptor, the first crash is
    // expected to force it out of process and the second to have it skipped.
    for (const auto verdict : {PluginCrashGuard::Verdict::outOfProcess, PluginCrashGuard::Verdict::skipped}) {
        const auto unit = std::dynamic_pointer_cast<LV2HostedUnit>(load(gain));
        ASSERT_TRUE(unit);
        unit->parameterTree()->parameterWithAddress(0)->setValue(-12);
        PatchEngine engine(std::vector<std::string>{"mic"}, "spk",
                           std::vector<PatchEngine::Unit>{std::make_shared<AudioUnitNode>(unit)});
        engine.start();
        // Virtual time runs far ahead of a real process: each step lets the host answer.
        for (int step = 0; step < 200; ++step) {
            // 200 steps of 5 ms make one second of virtual time, with up to five real seconds
            // allowed for the host at each step.
            VirtualTime::advance(5ms);
            ASSERT_TRUE(unit->waitForHost(5s));
        }
        EXPECT_NEAR(levelDB(), sineDB - 12, 0.3);

        // SIGKILL cannot be caught, so the host ends without any chance to clean up or report
        // back.
        ASSERT_EQ(kill(unit->hostProcessID(), SIGKILL), 0);
        // The host's end is found by its monitor, in real time.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (unit->hostProcessID() != 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        EXPECT_TRUE(unit->hostFailed());
        VirtualTime::advance(1s);
        EXPECT_NEAR(levelDB(), sineDB, 0.3);  // the patch plays on without the effect
        // Runs what is still queued before the guard's verdict is read.
        VirtualTime::runPending();
        if (verdict == PluginCrashGuard::Verdict::outOfProcess)
            EXPECT_TRUE(AudioUnitDescriptor::isForcedOutOfProcess(gain.id()));
        else
            EXPECT_TRUE(PluginCrashGuard::isSkipped(gain.id()));
        engine.stop();
    }
}

}  // namespace
}  // namespace fw
