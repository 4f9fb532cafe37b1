// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CoreAudio/AudioBackend.hpp"
#include "PipeWire/CPULoad.hpp"
#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/PipeWireTest.hpp"
#include "PipeWire/ProgramProcess.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::kMicrophone;
using test::kMicrophoneLevel;
using test::kSpeakersB;

/// A speaker as a desktop has it: the session manager suspends it a while after it fell idle.
constexpr const char* kSpeaker = "ferrowave-test-desktop-speaker";

/// The program in its own process with a patch of the microphone to the desktop speaker (plugged in) and
/// to speakers B, the session manager's process watched.
class PipeWireSessionManager : public test::PipeWireTest {
protected:
    void SetUp() override {
        PipeWireTest::SetUp();
        if (HasFatalFailure()) return;
        plug();
        ASSERT_TRUE(waitUntil([] { return device(kSpeaker).has_value(); }));
        std::vector<RouteConfig> routes;
        for (const char* to : {kSpeaker, kSpeakersB}) routes.push_back({.fromSource = std::string(kMicrophone), .toUID = to});
        const PatchConfig patch{.id = *UUID::fromString("0A5C4F3E-4444-4000-8000-0000000000A4"),
                          .name = "Wohnzimmer",
                          .sources = {PatchEndpoint{.uid = kMicrophone}},
                          .sinks = {PatchEndpoint{.uid = kSpeaker}, PatchEndpoint{.uid = kSpeakersB}},
                          .running = true,
                          .routes = std::move(routes),
                          .routesMigrated = true,
                          .laneRoutesMigrated = true};
        program_.emplace(programHome({patch}));
        // The program is the only one here that makes the driver's devices.
        AudioBackends::install(nullptr);
        const test::MonitorRecorder at(kSpeaker, 1);
        ASSERT_TRUE(waitUntil([&] { return heard(at); }, 30s)) << "the patch did not play:\n" << program_->logTail();
    }
    void TearDown() override {
        // The speaker goes while the patch still plays on it: the session manager of Debian 12 may crash
        // when a device is removed within five seconds of falling idle, whoever linked it (links made by
        // hand do it too), which would end the session for the tests that follow.
        unplug();
        program_.reset();
        // Restarted alone, it no longer links the streams of the tests' own tone and recorders to the
        // session's devices, even restarted again with nothing running: the next tests get a whole session.
        if (restarted_) {
            EXPECT_TRUE(restartDaemon());
        }
    }

    static void plug() {
        test::run(std::string("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = ") +
                  kSpeaker + " node.description = \"Desktop\" media.class = Audio/Sink audio.position = [ FL FR ] "
                             "object.linger = true priority.session = 10 }' >/dev/null");
    }
    static void unplug() {
        const std::string id = nodeID(kSpeaker);
        if (!id.empty()) test::run("pw-cli destroy " + id + " >/dev/null");
    }
    static bool heard(const test::MonitorRecorder& at) { return at.level(0, 4800) > 0.5f * kMicrophoneLevel; }

    std::optional<test::ProgramProcess> program_;
    bool restarted_ = false;
};

// The speaker unplugged and plugged in again twenty times, each time unplugged again the moment the
// program has rebuilt its patch on it, while every processor is busy. Each rebuild replaced the patch's
// node, and its devices fell idle until the new node had linked them; the session manager suspends an
// idle device five seconds later, and the one of Debian 12 crashed when the device had gone by then. It
// lives on, and the patch plays on the speaker once it stays.
TEST_F(PipeWireSessionManager, ASpeakerPluggedInAndOutTwentyTimesLeavesTheSessionManagerRunning) {
    // How often the program's log says `text` so far.
    const auto said = [&](const std::string& text) {
        const std::string log = program_->log();
        std::size_t count = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
        return count;
    };
    const auto rebuilt = [&] { return said("] läuft"); };
    // Unplugged, and plugged in again once the program has seen it go; the rebuilds so far, none of them
    // for the speaker's return (the program waits a moment for more changes before it rebuilds).
    const auto replug = [&]() -> std::optional<std::size_t> {
        const std::string gone = std::string("Gerät entfernt: \"Desktop\" (") + kSpeaker + ")";
        const std::size_t seen = said(gone);
        unplug();
        if (!waitUntil([&] { return said(gone) > seen; }, 10s)) return std::nullopt;
        plug();
        return rebuilt();
    };
    {
        const test::CPULoad load;
        for (int round = 0; round < 20; ++round) {
            const std::optional<std::size_t> before = replug();
            ASSERT_TRUE(before) << "round " << round << ": the program did not see the speaker go:\n"
                                << program_->logTail();
            ASSERT_TRUE(waitUntil([&] { return rebuilt() > *before; }, 10s))
                << "round " << round << ": not rebuilt:\n" << program_->logTail();
            ASSERT_TRUE(sessionManagerRuns()) << "round " << round;
        }
    }
    ASSERT_TRUE(replug().has_value()) << "the program did not see the speaker go:\n" << program_->logTail();
    // Past the session manager's suspend time-out for the last device that fell idle.
    std::this_thread::sleep_for(6s);
    EXPECT_TRUE(sessionManagerRuns()) << "the session manager ended";
    const test::MonitorRecorder at(kSpeaker, 1);
    EXPECT_TRUE(waitUntil([&] { return heard(at); }, 10s)) << "not heard on the speaker:\n" << program_->logTail();
    EXPECT_TRUE(program_->isRunning());
}

// The session manager alone restarted (as after a crash, or by the user) while the patch plays: the
// patch goes on, heard on both speakers. (The session manager of Debian 12 does not finish setting up a
// device that runs: what is heard is recorded by links made by hand.)
TEST_F(PipeWireSessionManager, APatchIsHeardAgainAfterTheSessionManagerRestarts) {
    restarted_ = true;
    ASSERT_TRUE(restartSessionManager());
    const auto back = std::chrono::steady_clock::now();
    const auto atSpeaker = test::MonitorRecorder::linkedByHand(kSpeaker);
    const auto atB = test::MonitorRecorder::linkedByHand(kSpeakersB);
    EXPECT_TRUE(waitUntil([&] { return heard(*atSpeaker) && heard(*atB); }, 15s))
        << "levels " << atSpeaker->level(0, 4800) << " and " << atB->level(0, 4800) << "\n" << program_->logTail();
    EXPECT_LT(std::chrono::steady_clock::now() - back, 5s);
    EXPECT_TRUE(sessionManagerRuns());
    EXPECT_TRUE(program_->isRunning());
}

}  // namespace
}  // namespace fw
