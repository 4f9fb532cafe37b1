// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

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
constexpr float kLevel = 0.35355339f;

class PipeWireOutputGroups : public test::PipeWireTest {
protected:
    static bool isDefaultSink(const std::string& uid) {
        return test::run("pw-metadata -n default 0 default.audio.sink").find(uid) != std::string::npos;
    }
};

TEST_F(PipeWireOutputGroups, AGroupIsTheSessionsDefaultOutputAndPlaysOnEveryMember) {
    const auto uid = OutputGroups::create("Beide", {kSpeakersA, kSpeakersB});
    ASSERT_TRUE(uid);
    ASSERT_TRUE(waitUntil([&] { return !nodeID(*uid).empty(); })) << "other programs do not see the group";
    ASSERT_TRUE(AudioDeviceLister::setDefaultOutput(*uid));
    ASSERT_TRUE(waitUntil([&] { return isDefaultSink(*uid); })) << "the session manager did not take the group";
    EXPECT_EQ(AudioDeviceLister::defaultOutputUID(), *uid);

    // Another program plays to the default output and is heard on both members.
    test::MonitorRecorder atA(kSpeakersA, 2);
    test::MonitorRecorder atB(kSpeakersB, 2);
    test::Player player(test::testHome(), kFrequency, kAmplitude);
    for (const auto* at : {&atA, &atB})
        ASSERT_TRUE(waitUntil([&] { return at->level(0, 4800) > 0.8f * kLevel; }));
    pump(500ms);
    for (const auto* at : {&atA, &atB})
        for (std::uint32_t channel : {0u, 1u}) {
            EXPECT_NEAR(at->level(channel), kLevel, test::levelTolerance(kLevel)) << (at == &atA ? "A" : "B");
            EXPECT_GT(at->toneShare(channel, kFrequency), test::kCleanTone) << (at == &atA ? "A" : "B");
        }

    // Removed, the group leaves the session; the program goes on at the next default output alone.
    ASSERT_TRUE(OutputGroups::destroy(*uid));
    EXPECT_TRUE(waitUntil([&] { return nodeID(*uid).empty(); }));
    EXPECT_TRUE(waitUntil([&] { return !isDefaultSink(*uid); }));
    EXPECT_TRUE(waitUntil([&] { return atB.level(0, 4800) < 1e-3f; }));
    EXPECT_TRUE(waitUntil([&] { return atA.level(0, 4800) > 0.8f * kLevel; }));
}

}  // namespace
}  // namespace fw
