// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "CoreAudio/AudioBackend.hpp"
#include "PipeWire/Listening.hpp"
#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/PipeWireTest.hpp"
#include "PipeWire/ProgramProcess.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::kMicrophone;
using test::kMicrophoneLevel;
using test::kSpeakersB;

class PipeWireDaemonRestart : public test::PipeWireTest {};

// The program as a user runs it, with the companion driver and a patch that plays the microphone to
// speakers B: PipeWire and its session manager are restarted while it plays, as a user's restart of the
// services does, three times. Each time the patch is heard again within 5 s of their return, whichever of
// its devices (the session's, and the driver's own, which the program makes anew) comes back first, and
// once heard it plays on for 3 s without a gap longer than a cycle while the microphone had none. The
// devices back with the daemon are those that waited for it: the patch is never rebuilt for their return
// (which left a gap about 0.9 s after the sound came back), and the daemon's loss is logged once a restart.
TEST_F(PipeWireDaemonRestart, APatchPlayingInTheProgramIsHeardAgainSoonAfterPipeWireAndItsSessionManagerRestart) {
    const PatchConfig patch{.id = *UUID::fromString("0A5C4F3E-3333-4000-8000-0000000000A3"),
                      .name = "Rundfunk",
                      .sources = {PatchEndpoint{.uid = kMicrophone}},
                      .sinks = {PatchEndpoint{.uid = kSpeakersB}},
                      .running = true,
                      .routes = {{.fromSource = std::string(kMicrophone), .toUID = kSpeakersB}},
                      .routesMigrated = true,
                      .laneRoutesMigrated = true};
    test::ProgramProcess program(programHome({patch}));
    // The program is the only one here that makes the driver's devices when the daemon comes back.
    AudioBackends::install(nullptr);
    const auto heard = [](const test::MonitorRecorder& at) { return at.level(0, 4800) > 0.5f * kMicrophoneLevel; };
    {
        const test::MonitorRecorder atB(kSpeakersB, 1);
        ASSERT_TRUE(waitUntil([&] { return heard(atB); }, 30s)) << "the patch did not play:\n" << program.logTail();
    }
    pump(3s);  // the driver list's settling, after which the program restarts the patch on its own device
    std::string figures;
    const auto losses = [&] { return test::occurrences(program.log(), "PipeWire-Daemon verloren"); };
    const auto rebuilds = [&] { return test::occurrences(program.log(), "rebuild[Rundfunk] ←"); };
    for (int round = 0; round < 3; ++round) {
        const std::size_t lostBefore = losses();
        const std::size_t rebuiltBefore = rebuilds();
        ASSERT_TRUE(restartDaemon());
        const auto back = std::chrono::steady_clock::now();
        const test::MonitorRecorder atB(kSpeakersB, 1);
        const test::MonitorRecorder atMicrophone(kMicrophone, 1, /*isSink=*/false);
        const bool again = waitUntil([&] { return heard(atB); }, 15s);
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - back);
        figures += " " + std::to_string(after.count());
        ASSERT_TRUE(again) << "round " << round << ": not heard 15 s after the restart:\n" << program.logTail();
        EXPECT_LT(after, 5s) << "round " << round << ":\n" << program.logTail();
        const test::Listening listening(atB, atMicrophone);
        pump(3s);
        EXPECT_TRUE(listening.unbroken()) << "round " << round << ": " << listening << "\n" << program.logTail();
        EXPECT_EQ(rebuilds(), rebuiltBefore) << "round " << round << ": rebuilt for the devices' return\n"
                                             << program.logTail();
        EXPECT_EQ(losses() - lostBefore, 1u) << "round " << round << ":\n" << program.logTail();
    }
    RecordProperty("heardAfterRestartMs", figures);
    EXPECT_TRUE(program.isRunning());
}

}  // namespace
}  // namespace fw
