// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "CoreAudio/PCMBuffer.hpp"
#include "FerrowaveCore/Engine/EngineTuning.hpp"
#include "FerrowaveCore/Engine/MatrixRoute.hpp"
#include "FerrowaveCore/Engine/MeterBuffer.hpp"
#include "FerrowaveCore/Engine/MeterWindow.hpp"
#include "FerrowaveCore/Engine/PatchEngineError.hpp"

namespace fw {
namespace {

using ::testing::ElementsAre;
using ::testing::FloatEq;
using ::testing::IsEmpty;

// Checks the small data types around the engine: level meters, matrix routes, tuning defaults and
// the error texts. For the meters, a buffer built from a sample function goes into
// MeterBuffer::update, and read() must then return one root mean square per channel. MeterWindow
// takes render slices of varying length and publishes into a MeterBuffer it shares with the test,
// so its levels can be compared with those of a second meter fed whole windows. The remaining
// tests are plain comparisons of values and strings.
PCMBuffer bufferOf(std::uint32_t channels, std::uint32_t frames, float (*sample)(std::uint32_t c, std::uint32_t i)) {
    PCMBuffer buffer({48000, channels}, frames);
    buffer.setFrameLength(frames);
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < frames; ++i) buffer.floatChannelData()[c][i] = sample(c, i);
    return buffer;
}

TEST(MeterBufferTest, PublishesTheRootMeanSquareOfEachChannel) {
    MeterBuffer meter;
    EXPECT_THAT(meter.read(), IsEmpty());

    meter.update(bufferOf(2, 256, [](auto, auto) { return 0.5f; }));
    EXPECT_THAT(meter.read(), ElementsAre(FloatEq(0.5f), FloatEq(0.5f)));

    // Left a full-scale square wave, right silent.
    meter.update(bufferOf(2, 256, [](auto c, auto i) { return c == 0 ? (i % 2 ? -1.0f : 1.0f) : 0.0f; }));
    // Squaring drops the sign, so samples alternating between 1 and -1 give a level of 1, where a
    // plain mean would give 0.
    EXPECT_THAT(meter.read(), ElementsAre(FloatEq(1.0f), FloatEq(0.0f)));
}

// Slices of any length, as a render hands them over, give the levels the meter gives for the whole
// windows they add up to, to the bit; a channel a slice lacks is silence for its frames.
TEST(MeterWindowTest, SlicesGiveTheLevelsOfTheirWholeWindows) {
    auto sliced = std::make_shared<MeterBuffer>();
    MeterBuffer whole;
    MeterWindow window(sliced, 3, 1024);
    std::uint32_t seed = 7;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the seed fit a float's mantissa exactly, so the samples are the same
        // on each run and lie from -0.5 up to, but not including, 0.5.
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    };
    PCMBuffer buffer({48000, 3}, 1024);
    buffer.setFrameLength(1024);
    std::uint32_t filled = 0;
    int windows = 0;
    for (const std::uint32_t frames : {256u, 100u, 700u, 1500u, 37u, 2048u, 455u, 1u, 1023u}) {
        std::vector<std::vector<float>> slice(3, std::vector<float>(frames));
        for (std::uint32_t i = 0; i < frames; ++i)
            for (auto& channel : slice) channel[i] = noise();
        // Every third slice lacks its last channel.
        const bool lacksOne = windows % 3 == 2;
        AudioBuffer buffers[3];
        for (std::uint32_t c = 0; c < 3; ++c) buffers[c] = {1, frames * 4, slice[c].data()};
        // Only the slices of 37 and 2048 frames pass two buffers, because two windows are complete
        // when each starts. The third window therefore holds 508 frames of noise and 516 of
        // silence in its last channel.
        window.add({lacksOne ? 2u : 3u, buffers}, frames);
        for (std::uint32_t i = 0; i < frames; ++i) {
            for (std::uint32_t c = 0; c < 3; ++c)
                buffer.floatChannelData()[c][filled] = lacksOne && c == 2 ? 0.0f : slice[c][i];
            if (++filled < 1024) continue;
            filled = 0;
            whole.update(buffer);
            ++windows;
        }
        // The first two slices add up to 356 frames, so both meters must still be empty here:
        // nothing may be published before a window is full.
        EXPECT_EQ(sliced->read(), whole.read()) << "after a slice of " << frames;
    }
    // The slices total 6120 frames: five windows of 1024, with 1000 frames left over that must not
    // show in the levels.
    EXPECT_EQ(windows, 5);
    EXPECT_EQ(sliced->read().size(), 3u);
}

TEST(MeterBufferTest, EmptyBuffersChangeNothingAndChannelCountChangesResize) {
    MeterBuffer meter;
    meter.update(bufferOf(2, 64, [](auto, auto) { return 0.5f; }));

    // One buffer has channels but no frame length set, the other has frames but no channels.
    // Neither may wipe or resize the levels already published.
    PCMBuffer noFrames({48000, 2}, 64);
    meter.update(noFrames);
    PCMBuffer noChannels({48000, 0}, 64);
    noChannels.setFrameLength(64);
    meter.update(noChannels);
    EXPECT_THAT(meter.read(), ElementsAre(FloatEq(0.5f), FloatEq(0.5f)));

    meter.update(bufferOf(6, 64, [](auto c, auto) { return 0.1f * static_cast<float>(c); }));
    EXPECT_THAT(meter.read(), ElementsAre(FloatEq(0.0f), FloatEq(0.1f), FloatEq(0.2f), FloatEq(0.3f),
                                          FloatEq(0.4f), FloatEq(0.5f)));

    const float levels[] = {0.25f, 0.75f, 1.0f};
    meter.update(std::span<const float>(levels));
    EXPECT_THAT(meter.read(), ElementsAre(0.25f, 0.75f, 1.0f));
    // An empty span of levels does clear the meter, unlike an empty audio buffer, which leaves the
    // old levels standing.
    meter.update(std::span<const float>());
    EXPECT_THAT(meter.read(), IsEmpty());
}

TEST(MeterBufferTest, HoldsAsManyLevelsAsItsCapacityAndKeepsTheFirstOfWiderBuffers) {
    MeterBuffer meter(100);
    std::vector<float> levels(100);
    // Each level differs from the others, so a swapped or dropped entry shows up in the
    // comparison.
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<float>(i) / 100;
    meter.update(levels);
    EXPECT_EQ(meter.read(), levels);

    MeterBuffer narrow(2);
    narrow.update(bufferOf(6, 64, [](auto c, auto) { return 0.1f * static_cast<float>(c + 1); }));
    EXPECT_THAT(narrow.read(), ElementsAre(FloatEq(0.1f), FloatEq(0.2f)));
}

TEST(MatrixRouteTest, ChannelRawValuesAreCaseSensitiveAndRoutesCompareAllFields) {
    EXPECT_EQ(MatrixRoute::channelFromRaw("left"), MatrixRoute::Channel::left);
    EXPECT_EQ(MatrixRoute::channelFromRaw("Left"), std::nullopt);
    EXPECT_EQ(MatrixRoute::toRaw(MatrixRoute::Channel::right), "right");

    const MatrixRoute a{1, MatrixRoute::Channel::both, 0, 1, MatrixRoute::Channel::left, 1.0f};
    MatrixRoute b = a;
    EXPECT_EQ(a, b);
    b.gain = 0.5f;
    EXPECT_NE(a, b);
    EXPECT_EQ(EngineTuning{}, (EngineTuning{0, 0}));
}

TEST(PatchEngineErrorTest, DescriptionsAreTheGermanTexts) {
    const struct {
        PatchEngineError error;
        const char* text;
    } cases[] = {
        {PatchEngineError::inputDeviceNotFound("mic-1"), "Eingabegerät nicht gefunden: mic-1"},
        {PatchEngineError::outputDeviceNotFound("spk"), "Ausgabegerät nicht gefunden: spk"},
        {PatchEngineError::couldNotSetDevice(-50), "Gerät ließ sich nicht setzen (Status -50)"},
        {PatchEngineError::effectInstantiationFailed("Equalizer"), "Filter ließ sich nicht laden: Equalizer"},
        {PatchEngineError::engineStartFailed("Kein Gerät"), "Engine-Start fehlgeschlagen: Kein Gerät"},
        {PatchEngineError::noOutputAudioUnit(), "Die Audio-Engine liefert keine Ausgabeeinheit"},
    };
    for (const auto& c : cases) {
        // description() and what() must agree byte for byte, including the umlauts and the number
        // or name inserted into the text.
        EXPECT_EQ(c.error.description(), c.text);
        EXPECT_STREQ(c.error.what(), c.text);
    }
}

}  // namespace
}  // namespace fw
