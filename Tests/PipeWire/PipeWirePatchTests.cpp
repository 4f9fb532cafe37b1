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

}  // namespace
}  // namespace fw
