// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "FerrowaveCore/Units/BuiltIn/DenoiseUnit.hpp"
#include "FerrowaveCore/Units/BuiltIn/UnitRenderer.hpp"
#include "Support/Audio/SpeechLike.hpp"

namespace fw {
namespace {

using test::makeUnit;
using test::Stereo;
using test::UnitRenderer;

std::shared_ptr<SpectralDenoiseAU> allocatedDenoiser(float strength) {
    auto unit = makeUnit<SpectralDenoiseAU>("nspc");
    unit->parameterTree()->parameterWithAddress(0)->setValue(strength);
    unit->allocateRenderResources();
    return unit;
}

/// The delay of `out` behind `in` near the end of the run, searched from 768 frames up.
std::optional<std::size_t> delayAtEnd(const std::vector<float>& in, const std::vector<float>& out) {
    const std::size_t probe = out.size() - 2048;
    for (std::size_t delay = 768; delay < 1400; ++delay) {
        bool match = true;
        for (std::size_t i = probe; i < out.size() && match; ++i)
            match = std::fabs(out[i] - in[i - delay]) < 1e-5f;
        if (match) return delay;
    }
    return std::nullopt;
}

TEST(SpectralDenoiseAUTest, AtStrengthZeroTheOutputIsTheInputDelayedBy768Frames) {
    auto unit = allocatedDenoiser(0.0f);
    UnitRenderer host(unit);
    const Stereo in{test::noise(192 * 256, 0.5f, 11), test::noise(192 * 256, 0.5f, 12)};
    const Stereo out = host.run(in, 256);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_NEAR(out.left[i], i < 768 ? 0.0f : in.left[i - 768], 1e-5f) << i;
        ASSERT_NEAR(out.right[i], i < 768 ? 0.0f : in.right[i - 768], 1e-5f) << i;
    }
}

TEST(SpectralDenoiseAUTest, HostBuffersThatAreNoMultipleOfTheHopInsertAtMost255Zeros) {
    // Every call that asks for more than is ready gets zeros, and those delay the rest of the stream.
    const struct {
        std::uint32_t blockSize;
        std::size_t insertedZeros;
    } cases[] = {{256, 0}, {100, 252}, {441, 255}, {1024, 0}, {4096, 0}};
    const Stereo in = Stereo::of(test::noise(96000, 0.5f, 3));
    for (const auto& c : cases) {
        auto unit = allocatedDenoiser(0.0f);
        UnitRenderer host(unit);
        EXPECT_EQ(delayAtEnd(in.left, host.run(in, c.blockSize).left), 768 + c.insertedZeros) << c.blockSize;
    }
}

TEST(SpectralDenoiseAUTest, SteadyBinsAreTakenForNoiseAndLoweredByStrength) {
    const struct {
        float strength;
        float gain;  // 1 − 0.92 × strength
    } cases[] = {{1.0f, 0.08f}, {0.5f, 0.54f}, {0.0f, 1.0f}};
    // A steady sine centred on bin 64 is a constant power in its bins: noise, once the floor has settled.
    const Stereo in = Stereo::of(test::sine(96000, 64 * 48000.0f / 1024, 0.25f));
    for (const auto& c : cases) {
        UnitRenderer host(allocatedDenoiser(c.strength));
        const Stereo out = host.run(in, 256);
        EXPECT_NEAR(test::rms(out.left, 72000) / test::rms(in.left, 72000), c.gain, 0.01f) << c.strength;
    }
}

TEST(SpectralDenoiseAUTest, LowersASteadyNoiseFloorUnderSpeechAndKeepsTheSpeech) {
    // Syllables and pauses over steady noise about 30 dB below the voice.
    const std::size_t frames = 5 * 48000;
    const std::vector<float> voice = test::speechLike(frames), hiss = test::noise(frames, 0.03f, 5);
    std::vector<float> noisy(frames);
    for (std::size_t i = 0; i < frames; ++i) noisy[i] = voice[i] + hiss[i];

    UnitRenderer host(allocatedDenoiser(1.0f));
    const Stereo out = host.run(Stereo::of(noisy), 256);
    // The last two seconds, compensated for the 768-frame delay: pauses and syllables measured apart.
    double pauseIn = 0, pauseOut = 0, voiceIn = 0, voiceOut = 0;
    for (std::size_t i = 3 * 48000; i + 768 < frames; ++i) {
        const double x = noisy[i], y = out.left[i + 768];
        if (test::inSpeechPause(i)) pauseIn += x * x, pauseOut += y * y;
        if (test::inSyllable(i)) voiceIn += x * x, voiceOut += y * y;
    }
    EXPECT_GT(10 * std::log10(pauseIn / pauseOut), 15.0);  // the floor
    EXPECT_LT(10 * std::log10(voiceIn / voiceOut), 2.0);   // the voice
}

TEST(SpectralDenoiseAUTest, StrengthIsLimitedToItsRangeAndTheDelayIsReported) {
    auto unit = makeUnit<SpectralDenoiseAU>("nspc");
    AUParameter& strength = *unit->parameterTree()->parameterWithAddress(0);
    EXPECT_EQ(strength.identifier(), "strength");
    for (const auto& [set, read] : {std::pair{1.5f, 1.0f}, {-0.25f, 0.0f}, {0.3f, 0.3f}}) {
        strength.setValue(set);
        EXPECT_FLOAT_EQ(strength.value(), read) << set;
    }
    EXPECT_DOUBLE_EQ(unit->latency(), 768.0 / 48000.0);
    unit->setParameterTree(nullptr);
    EXPECT_NE(unit->parameterTree(), nullptr);
}

}  // namespace
}  // namespace fw
