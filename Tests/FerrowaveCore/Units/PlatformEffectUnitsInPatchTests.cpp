// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <random>

#include "AudioEngine/AudioUnitNode.hpp"
#include "AudioUnits/AudioUnit.hpp"
#include "AudioUnits/Effects/ParametricEQUnit.hpp"
#include "AudioUnits/Effects/PlatformEffectUnits.hpp"
#include "AudioUnits/Effects/TimePitchUnit.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/Audio/SpeechLike.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Runs the platform's effect units inside a playing patch on simulated hardware and measures what
// comes out. A test builds or picks a descriptor, load turns it into a unit, and play wraps the
// units in nodes and starts an engine from device mic to device spk. The test then advances
// virtual time, without which nothing new is played, and reads the speaker's recent output as a
// level or a frequency. The fixture's constructor registers the units and adds the devices before
// each test body runs.
AudioUnitDescriptor platformUnit(std::string name, const char* subType) {
    return {std::move(name), fourCharCode("aufx"), fourCharCode(subType), fourCharCode("appl"), "Apple"};
}

// Loads a unit the way the patch store does, by its descriptor.
std::shared_ptr<AudioUnit> load(const AudioUnitDescriptor& descriptor) {
    std::shared_ptr<AudioUnit> unit;
    // The callback writes to a local by reference, so it has to run before load returns;
    // runPending gives queued work that chance. The error is dropped, so a load that delivers no
    // unit returns null.
    descriptor.instantiate([&](std::shared_ptr<AudioUnit> made, std::exception_ptr) { unit = std::move(made); });
    VirtualTime::runPending();
    return unit;
}

// The address must be one that the unit's parameter tree has, as the looked-up parameter is used
// without a check.
void set(AudioUnit& unit, AUParameterAddress address, AUValue value) {
    unit.parameterTree()->parameterWithAddress(address)->setValue(value);
}

class PlatformEffectUnitsInPatchTest : public test::SimulatedHardwareTest {
protected:
    PlatformEffectUnitsInPatchTest() {
        registerPlatformEffectUnits();
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
        addDevice(outputDevice("spk", 2));
    }

    /// A patch from the microphone to the speaker through `chain`, started.
    std::unique_ptr<PatchEngine> play(const std::vector<std::shared_ptr<AudioUnit>>& chain) {
        std::vector<PatchEngine::Unit> nodes;
        // Node and caller share one unit, so a parameter or bypass change through the test's own
        // pointer is heard in the running patch.
        for (const auto& unit : chain) nodes.push_back(std::make_shared<AudioUnitNode>(unit));
        auto engine = std::make_unique<PatchEngine>(std::vector<std::string>{"mic"}, "spk", std::move(nodes));
        engine->start();
        return engine;
    }

    /// The level of the last 0.2 s the speaker played.
    float levelDB(std::size_t frames = 9600) { return 20 * std::log10(hardware.outputLevel("spk", 0, frames)); }

    /// Upward zero crossings per second of what the speaker played last.
    double playedFrequency() {
        // 48000 frames are one second at 48 kHz, so the bare count of crossings is already in
        // hertz.
        const auto played = hardware.recentOutput("spk", 0, 48000);
        int crossings = 0;
        // A sample exactly at zero is not counted twice: -0.1, 0, 0.1 counts only at the step from
        // 0 to 0.1.
        for (std::size_t i = 1; i < played.size(); ++i) crossings += played[i - 1] <= 0 && played[i] > 0;
        return crossings;
    }
};

TEST_F(PlatformEffectUnitsInPatchTest, TheCatalogueListsThemAsThePlatformsAndTheVoiceChainFindsItsUnits) {
    const auto installed = AudioUnitDescriptor::installedEffects();
    for (const AudioUnitDescriptor* wanted : {&AudioUnitDescriptor::highPass(), &AudioUnitDescriptor::voiceIsolation(),
                                              &AudioUnitDescriptor::parametricEQ()})
        EXPECT_THAT(installed, ::testing::Contains(*wanted));
    int platformUnits = 0;
    for (const auto& d : installed) {
        if (d.manufacturer != fourCharCode("appl") || d.type != fourCharCode("aufx")) continue;
        ++platformUnits;
        EXPECT_EQ(d.manufacturerName, "Apple");
        EXPECT_FALSE(d.isThirdParty()) << d.name;
    }
    // The count is exact, so registering one more platform effect means changing it here too.
    EXPECT_EQ(platformUnits, 11);
}

TEST_F(PlatformEffectUnitsInPatchTest, EffectsLoadedByDescriptorProcessTheChainWithFullStateAndBypass) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    const auto eq = load(platformUnit("Parametric EQ", "pmeq"));
    const auto pitch = load(platformUnit("Tonhöhe", "nutp"));
    ASSERT_TRUE(eq && pitch);
    set(*eq, ParametricEQUnit::centerFrequency, 1000);
    set(*eq, ParametricEQUnit::gain, -12);
    set(*pitch, TimePitchUnit::pitch, 1200);
    // The order matters: the equaliser is centred on 1000 Hz and has to meet the tone before the
    // pitch unit raises it by 1200 cents, one octave, to 2000 Hz.
    const auto engine = play({eq, pitch});
    VirtualTime::advance(2s);
    // A sine's RMS is its amplitude over the square root of two: 0.354, or about -9 dB. The cut
    // should thus give -21 dB, bypass -9 dB and the boost -3 dB.
    const float sineDB = 20 * std::log10(0.5f / std::numbers::sqrt2_v<float>);
    EXPECT_NEAR(levelDB(), sineDB - 12, 0.5);
    EXPECT_NEAR(playedFrequency(), 2000, 4);

    eq->setShouldBypassEffect(true);
    // One second is longer than the 0.2 s that levelDB looks back, so the moment of the change is
    // outside the measurement.
    VirtualTime::advance(1s);
    EXPECT_NEAR(levelDB(), sineDB, 0.5);
    eq->setShouldBypassEffect(false);

    // A saved state brings back what was heard when it was saved.
    const auto saved = eq->fullState();
    set(*eq, ParametricEQUnit::gain, 6);
    VirtualTime::advance(1s);
    EXPECT_NEAR(levelDB(), sineDB + 6, 0.5);
    // The boost was heard in between, so a return to the cut can only come from the saved state.
    eq->setFullState(saved);
    VirtualTime::advance(1s);
    EXPECT_NEAR(levelDB(), sineDB - 12, 0.5);
    EXPECT_NEAR(playedFrequency(), 2000, 4);
    engine->stop();
}

TEST_F(PlatformEffectUnitsInPatchTest, TheDefaultVoiceChainKeepsTheVoiceAndLowersTheHiss) {
    const std::size_t frames = 4 * 48000;
    const auto speech = test::speechLike(frames);
    // The fixed seed gives the same hiss on each run.
    std::mt19937 random(7);
    std::normal_distribution<float> gauss(0.0f, 0.01f);
    std::vector<float> hiss(frames);
    for (float& x : hiss) x = gauss(random);
    std::vector<float> voice(frames);
    for (std::size_t i = 0; i < frames; ++i) voice[i] = speech[i] + hiss[i];

    // The hiss alone, then voice over the same hiss, each through the chain at its defaults.
    float hissDB = 0, voiceDB = 0;
    for (const auto* signal : {&hiss, &voice}) {
        hardware.setInputSignal("mic", SimulatedSignal::samples(*signal, 0, true));
        // Both units are loaded anew for each signal, so nothing they adapted to in the hiss pass
        // carries over to the voice pass.
        const auto engine = play({load(AudioUnitDescriptor::highPass()), load(AudioUnitDescriptor::voiceIsolation())});
        // Of these 6 s only the last 2 s (96000 frames) are measured, which leaves the chain 4 s
        // to settle.
        VirtualTime::advance(6s);
        (signal == &hiss ? hissDB : voiceDB) = levelDB(96000);
        engine->stop();
    }
    double hissInDB = 0, voiceInDB = 0;
    for (std::size_t i = 0; i < frames; ++i) hissInDB += double(hiss[i]) * hiss[i], voiceInDB += double(voice[i]) * voice[i];
    // Ten times the logarithm of mean power equals twenty times that of the RMS, so these figures
    // compare directly with levelDB.
    hissInDB = 10 * std::log10(hissInDB / frames), voiceInDB = 10 * std::log10(voiceInDB / frames);
    EXPECT_LT(hissDB - hissInDB, -15);
    EXPECT_NEAR(voiceDB - voiceInDB, 0, 2);
}

}  // namespace
}  // namespace fw
