// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "CoreAudio/HAL.hpp"

#include "FerrowaveCore/Engine/OutputFanout.hpp"
#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/PipeWireTest.hpp"
#include "PipeWire/Player.hpp"
#include "PipeWire/ToneMeasure.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::kSpeakersA;
using test::kSpeakersB;

constexpr double kFrequency = 1000;
constexpr float kAmplitude = 0.5f;
// The RMS level of a sine with amplitude 0.5: 0.5 / √2 = 0.35355339. The recorders' levels are
// compared with this, not with the amplitude.
constexpr float kLevel = 0.35355339f;
// Differs from the player's 1000 Hz, so a tone check cannot take one source for the other.
constexpr double kOwnFrequency = 440;

class PipeWireOutputGroups : public test::PipeWireTest {
protected:
    static bool isDefaultSink(const std::string& uid) {
        // The default output is kept in the session's metadata; the group's uid only has to appear
        // somewhere in the printed entry.
        return test::run("pw-metadata -n default 0 default.audio.sink").find(uid) != std::string::npos;
    }
};

// Plays to the group twice, first from a procedure of this program and then from another program
// through the default output, and then removes it while the other program still plays.
TEST_F(PipeWireOutputGroups, AGroupIsTheSessionsDefaultOutputAndPlaysOnEveryMember) {
    const auto uid = OutputGroups::create("Beide", {kSpeakersA, kSpeakersB});
    ASSERT_TRUE(uid);
    // The group has to be visible as a node before it is made the default, and the session's
    // metadata is asked afterwards because the change takes effect with a delay.
    ASSERT_TRUE(waitUntil([&] { return !nodeID(*uid).empty(); })) << "other programs do not see the group";
    ASSERT_TRUE(AudioDeviceLister::setDefaultOutput(*uid));
    ASSERT_TRUE(waitUntil([&] { return isDefaultSink(*uid); })) << "the session manager did not take the group";
    EXPECT_EQ(AudioDeviceLister::defaultOutputUID(), *uid);

    test::MonitorRecorder atA(kSpeakersA, 2);
    test::MonitorRecorder atB(kSpeakersB, 2);
    auto heardOnBoth = [&](double frequency, const char* what) {
        // 0.8 of the level, about 0.28, only shows that the tone has arrived. The exact level is
        // checked on both channels after the pause.
        for (const auto* at : {&atA, &atB})
            ASSERT_TRUE(waitUntil([&] { return at->level(0, 4800) > 0.8f * kLevel; })) << what;
        pump(500ms);
        for (const auto* at : {&atA, &atB})
            for (std::uint32_t channel : {0u, 1u}) {
                EXPECT_NEAR(at->level(channel), kLevel, test::levelTolerance(kLevel)) << what << (at == &atA ? " A" : " B");
                EXPECT_GT(at->toneShare(channel, frequency), test::kCleanTone) << what << (at == &atA ? " A" : " B");
            }
    };

    // This program's own procedure on the group, as a patch playing to it does.
    const auto group = device(*uid);
    ASSERT_TRUE(group);
    // Kept outside the block so that the sine goes on from one cycle to the next without a jump,
    // which would spoil the tone.
    double phase = 0;
    AudioDeviceIOProcID proc = 0;
    ASSERT_EQ(HAL::createIOProcIDWithBlock(
                  group->id,
                  [&](const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*, AudioBufferList* output,
                      const AudioTimeStamp*) {
                      const AudioBuffer& out = output->buffers[0];
                      auto* samples = static_cast<float*>(out.data);
                      for (std::uint32_t i = 0; i < out.dataByteSize / (4 * out.numberChannels); ++i) {
                          // Every channel of a frame gets the same sample, and the phase moves on
                          // once a frame, not once a sample.
                          for (std::uint32_t c = 0; c < out.numberChannels; ++c)
                              samples[i * out.numberChannels + c] = kAmplitude * static_cast<float>(std::sin(phase));
                          // At 440 Hz and 48000 frames a second this is about 0.0576 a frame, or
                          // some 109 frames a period.
                          phase += 2 * std::numbers::pi * kOwnFrequency / 48000.0;
                      }
                  },
                  proc),
              HALStatus::noError);
    ASSERT_EQ(HAL::startDevice(group->id, proc), HALStatus::noError);
    heardOnBoth(kOwnFrequency, "the group's own procedure");
    EXPECT_EQ(HAL::stopDevice(group->id, proc), HALStatus::noError);
    EXPECT_EQ(HAL::destroyIOProcID(group->id, proc), HALStatus::noError);
    // Both members must fall silent first, or what is left of this tone could pass for the
    // player's.
    ASSERT_TRUE(waitUntil([&] { return atA.level(0, 4800) < 1e-3f && atB.level(0, 4800) < 1e-3f; }));

    // Another program plays to the default output and is heard on both members.
    test::Player player(test::testHome(), kFrequency, kAmplitude);
    heardOnBoth(kFrequency, "another program");

    // Removed, the group leaves the session; the program goes on at the next default output alone.
    ASSERT_TRUE(OutputGroups::destroy(*uid));
    EXPECT_TRUE(waitUntil([&] { return nodeID(*uid).empty(); }));
    EXPECT_TRUE(waitUntil([&] { return !isDefaultSink(*uid); }));
    // The player is not restarted: B falling silent while A still sounds shows that its stream
    // moved from the group to A alone.
    EXPECT_TRUE(waitUntil([&] { return atB.level(0, 4800) < 1e-3f; }));
    EXPECT_TRUE(waitUntil([&] { return atA.level(0, 4800) > 0.8f * kLevel; }));
}

}  // namespace
}  // namespace fw
