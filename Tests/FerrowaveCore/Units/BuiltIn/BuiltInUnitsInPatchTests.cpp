// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <cmath>

#include "AudioEngine/AudioUnitNode.hpp"
#include "FerrowaveCore/Engine/PatchEngine.hpp"
#include "FerrowaveCore/Units/AudioUnitDescriptor.hpp"
#include "FerrowaveCore/Units/BuiltIn/BuiltInAudioUnits.hpp"
#include "FerrowaveCore/Units/BuiltIn/EqualizerAU.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/HAL/SimulatedHardwareFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;

// Plays a simulated microphone through built-in effect units to a simulated speaker and checks
// what arrives there. The fixture registers the units and adds the two devices, and patch() turns
// a list of descriptors into an engine. Each test then sets an input signal, starts the engine,
// advances VirtualTime and reads the speaker's output. Nothing is heard until time is advanced, so
// parameter changes need a further advance before their effect is measured.
AudioUnitDescriptor builtIn(const char* subType, const char* name) {
    return {name, fourCharCode("aufx"), fourCharCode(subType), fourCharCode("Fwtc"), "Ferrowave"};
}

const AudioUnitDescriptor equalizer = builtIn("neqz", "Equalizer");
const AudioUnitDescriptor denoiser = builtIn("nspc", "Entrauschen");
const AudioUnitDescriptor deEsser = builtIn("awde", "Zischlaute weg");
const AudioUnitDescriptor gate = builtIn("awsg", "Türsteher");
const AudioUnitDescriptor loudness = builtIn("awpc", "Lautheit");

class BuiltInUnitsInPatchTest : public test::SimulatedHardwareTest {
protected:
    BuiltInUnitsInPatchTest() {
        registerBuiltInAudioUnits();
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
        addDevice(outputDevice("spk", 2));
    }

    /// A patch from the microphone to the speaker through `effects`, loaded by description.
    std::unique_ptr<PatchEngine> patch(const std::vector<AudioUnitDescriptor>& effects) {
        std::unique_ptr<PatchEngine> engine;
        std::exception_ptr error;
        bool done = false;
        PatchEngine::make("mic", "spk", effects, [&](std::unique_ptr<PatchEngine> e, std::exception_ptr x) {
            engine = std::move(e);
            error = x;
            done = true;
        });
        // The result arrives through a callback, so pending work is run until it has come. The
        // limit of 100 rounds turns a callback that never comes into a failed expectation and not
        // an endless loop.
        for (int i = 0; i < 100 && !done; ++i) VirtualTime::runPending();
        EXPECT_TRUE(done);
        if (error) std::rethrow_exception(error);
        return engine;
    }

    // 4800 frames are 0.1 s at 48 kHz and hold whole periods of both test tones (44 at 440 Hz, 100
    // at 1000 Hz), so the level does not depend on the phase.
    float level() { return hardware.outputLevel("spk", 0, 4800); }
};

TEST_F(BuiltInUnitsInPatchTest, TheWholeVoiceChainPlaysTheMicrophoneOnTheSpeaker) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(440, 0.2f));
    auto engine = patch({equalizer, denoiser, deEsser, gate, loudness});
    engine->start();
    ASSERT_EQ(engine->effectUnits().size(), 5u);
    VirtualTime::advance(1s);
    const std::vector<float> played = hardware.recentOutput("spk", 0, 4800);
    for (const float x : played) ASSERT_TRUE(std::isfinite(x));
    // The sine enters at 0.2 / √2 ≈ 0.14 RMS. The wide bounds leave room for the level changes of
    // five units in a row.
    EXPECT_GT(level(), 0.05f);
    EXPECT_LT(level(), 1.0f);
    engine->stop();
}

TEST_F(BuiltInUnitsInPatchTest, TheEqualizerCutsWhileThePatchPlaysAndItsBypassBringsTheSignalBack) {
    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    auto engine = patch({equalizer});
    engine->start();
    ASSERT_EQ(engine->effectUnits().size(), 1u);
    auto eq = std::dynamic_pointer_cast<EqualizerAU>(engine->effectUnits()[0]->audioUnit());
    ASSERT_NE(eq, nullptr);
    VirtualTime::advance(1s);
    const float open = level();
    EXPECT_NEAR(open, 0.5f / std::sqrt(2.0f), 0.01f);

    eq->setBands({{EQBand::Kind::highPass, 8000, 0, 0.7f, true}});
    VirtualTime::advance(500ms);
    // 36 dB down is a factor of about 0.016, so 0.03 leaves some margin.
    EXPECT_LT(level(), 0.03f * open);  // 12 dB per octave, three octaves below
    std::vector<float> spectrum;
    eq->spectrum(spectrum);
    EXPECT_EQ(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin(),
              21);  // 1000 Hz ÷ 46.875 Hz

    // The high-pass stays set, so only the bypass can bring the level back.
    eq->setShouldBypassEffect(true);
    VirtualTime::advance(500ms);
    EXPECT_NEAR(level(), open, 0.01f);
    engine->stop();
}

TEST_F(BuiltInUnitsInPatchTest, TheNoiseReducerAtStrengthZeroDelaysThePatchBy768Frames) {
    const auto firstSound = [&](const std::vector<AudioUnitDescriptor>& effects) {
        // Both runs start from freshly reset hardware, so the patch's own latency cancels out in
        // the difference of the two frame counts.
        hardware.reset();
        hardware.installDriver();
        addDevice(inputDevice("mic", 1));
        addDevice(outputDevice("spk", 2));
        hardware.setInputSignal("mic", SimulatedSignal::impulse(24000, 0.5f));
        auto engine = patch(effects);
        engine->start();
        // Address 0 is the denoiser's strength. The direct patch has no units, so the loop does
        // nothing there.
        for (const auto& unit : engine->effectUnits())
            unit->audioUnit()->parameterTree()->parameterWithAddress(0)->setValue(0.0f);
        VirtualTime::advance(1500ms);
        const auto heard = hardware.firstSoundFrame("spk", 0, 1e-3f);
        engine->stop();
        return heard;
    };
    const auto direct = firstSound({});
    const auto denoised = firstSound({denoiser});
    ASSERT_TRUE(direct && denoised);
    EXPECT_EQ(*denoised - *direct, 768);
}

}  // namespace
}  // namespace fw
