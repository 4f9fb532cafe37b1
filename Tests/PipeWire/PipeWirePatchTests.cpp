// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/ToneMeasure.hpp"
#include "PipeWire/PipeWirePatchTest.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::kMicrophone;
using test::kMicrophoneAmplitude;
using test::kMicrophoneFrequency;
using test::kMicrophoneLevel;
using test::kSpeakersA;
using test::kSpeakersB;

class PipeWirePatch : public test::PipeWirePatchTest {};

TEST_F(PipeWirePatch, APatchTakesTheMicrophoneToASpeakerAtTheLevelOfItsRoutes) {
    test::MonitorRecorder atA(kSpeakersA, 2);
    test::MonitorRecorder atB(kSpeakersB, 2);
    PatchEndpoint microphone{.uid = kMicrophone};
    microphone.gainL = microphone.gainR = 0.5f;
    auto store = patch(PatchConfig{.name = "P", .sources = {microphone}, .sinks = {PatchEndpoint{.uid = kSpeakersA}}});
    store->rebuild("Start");
    ASSERT_TRUE(waitUntil([&] { return store->isRunning(); })) << store->errorMessage().value_or("");
    EXPECT_EQ(store->errorMessage(), std::nullopt);

    // Heard once the engine's priming and fade-in have passed, at the source's gain, on both channels.
    ASSERT_TRUE(waitUntil([&] { return atA.level(0, 4800) > 0.4f * kMicrophoneLevel; }));
    pump(1s);
    for (std::uint32_t channel : {0u, 1u}) {
        const float expected = 0.5f * kMicrophoneLevel;
        EXPECT_NEAR(atA.level(channel), expected, test::levelTolerance(expected)) << "channel " << channel;
        EXPECT_GT(atA.toneShare(channel, kMicrophoneFrequency), test::kCleanTone) << "channel " << channel;
        EXPECT_LT(atB.level(channel), 1e-4f) << "channel " << channel;
    }

    // A route's gain is heard as it changes, live.
    store->setSourceGain(kMicrophone, 0.25f);
    pump(1s);
    EXPECT_NEAR(atA.level(0), 0.25f * kMicrophoneLevel, test::levelTolerance(0.25f * kMicrophoneLevel));

    store->stop();
    pump(300ms);
    EXPECT_LT(atA.level(0, 2400), 1e-4f);
}

/// The microphone linked straight to speaker B by the daemon while it lives: the plain path a patch's
/// sound is held against.
struct PlainPath {
    PlainPath() { link("pw-link"); }
    ~PlainPath() { link("pw-link -d"); }
    static void link(const std::string& tool) {
        for (const std::string channel : {"FL", "FR"})
            test::run(tool + " " + kMicrophone + ":capture_" + channel + " " + kSpeakersB + ":playback_" + channel);
    }
};

TEST_F(PipeWirePatch, ASteadyToneCrossesAPatchWithoutClicksOrGapsOfItsOwn) {
    test::MonitorRecorder patched(kSpeakersA, 2);
    test::MonitorRecorder plain(kSpeakersB, 2);
    const PlainPath plainPath;
    auto store = patch(PatchConfig{.name = "P", .sources = {PatchEndpoint{.uid = kMicrophone}},
                                   .sinks = {PatchEndpoint{.uid = kSpeakersA}}});
    store->rebuild("Start");
    ASSERT_TRUE(waitUntil([&] { return store->isRunning(); })) << store->errorMessage().value_or("");
    ASSERT_TRUE(waitUntil([&] { return patched.level(0, 4800) > 0.9f * kMicrophoneLevel; }));

    // Stretches of steady playback after the start's fade-in, heard through the patch and along the plain
    // path at once. A machine that stalls its clients breaks the tone on both; the patch, one client more
    // on the way, may meet twice the stalls, and must add no click or gap of its own. A stretch a stall
    // spoiled is played again.
    std::string stretches;
    bool clean = false;
    for (int attempt = 0; attempt < 3 && !clean; ++attempt) {
        const std::size_t patchedStart = patched.frames();
        const std::size_t plainStart = plain.frames();
        pump(2s);
        const auto heard = patched.last(0, patched.frames() - patchedStart);
        ASSERT_GT(heard.size(), 48000u * 3 / 2);
        const test::Breaks through = test::breaks(heard, kMicrophoneFrequency, kMicrophoneAmplitude);
        const test::Breaks along =
            test::breaks(plain.last(0, plain.frames() - plainStart), kMicrophoneFrequency, kMicrophoneAmplitude);
        clean = through.clicks + through.gaps <= 2 * (along.clicks + along.gaps);
        stretches += " [patch: " + std::to_string(through.clicks) + " clicks, " + std::to_string(through.gaps) +
                     " gaps, first at frame " + std::to_string(through.first) + "; plain path: " +
                     std::to_string(along.clicks) + " clicks, " + std::to_string(along.gaps) + " gaps]";
    }
    EXPECT_TRUE(clean) << stretches;

    store->stop();
    pump(300ms);
}

}  // namespace
}  // namespace fw
