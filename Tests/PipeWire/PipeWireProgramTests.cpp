// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <numeric>
#include <optional>
#include <span>
#include <thread>

#include "CoreAudio/AudioBackend.hpp"
#include "CoreAudio/PipeWire/PipeWireBackend.hpp"
#include "FerrowaveCore/Devices/AudioProcessLister.hpp"
#include "FerrowaveCore/Devices/ProcessTap.hpp"
#include "Foundation/FileIO.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/Paths.hpp"
#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/ToneMeasure.hpp"
#include "PipeWire/PipeWirePatchTest.hpp"
#include "PipeWire/Player.hpp"
#include "Support/TestEnvironment.hpp"

extern char** environ;

namespace fw {
namespace {

using namespace std::chrono_literals;
using test::kSpeakersA;
using test::kSpeakersB;

constexpr double kProgramFrequency = 1000;
constexpr float kProgramAmplitude = 0.5f;
constexpr float kProgramLevel = 0.35355339f;

/// The mean frequency of a tone in `samples` (at 48 kHz), from the first to the last rising zero crossing.
double frequencyOf(std::span<const float> samples) {
    std::optional<double> first;
    double last = 0;
    int periods = -1;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] >= 0 || samples[i] < 0) continue;
        last = static_cast<double>(i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
        if (!first) first = last;
        ++periods;
    }
    return periods > 0 ? periods * 48000.0 / (last - *first) : 0.0;
}

class PipeWirePrograms : public test::PipeWirePatchTest {
protected:
    static bool playing(std::string_view bundleID) {
        const auto process = AudioProcessLister::process(bundleID);
        return process && process->audioActive;
    }
};

TEST_F(PipeWirePrograms, AProgramIsHeardThroughThePatchThatTapsItAndOnItsOwnOutputAgainAfterwards) {
    struct Case {
        const char* what;
        PatchEndpoint source;
    };
    const Case cases[] = {{"the program", program("pw-cat")},
                          {"system audio", program(std::string(GraphStore::systemAudioUID))}};
    test::Player player(test::testHome(), kProgramFrequency, kProgramAmplitude);
    test::MonitorRecorder atA(kSpeakersA, 2);
    test::MonitorRecorder atB(kSpeakersB, 2);
    ASSERT_TRUE(waitUntil([] { return playing("pw-cat"); })) << "pw-cat is not listed as a program playing";
    const auto listed = AudioProcessLister::process("pw-cat");
    EXPECT_EQ(listed->pid, player.pid());
    EXPECT_EQ(listed->name, "pw-cat");

    for (const Case& c : cases) {
        // On its own output, the default one, before it is tapped.
        ASSERT_TRUE(waitUntil([&] { return atA.level(0, 4800) > 0.8f * kProgramLevel; })) << c.what;
        auto store = patch(PatchConfig{.name = "P", .sources = {c.source}, .sinks = {endpoint(kSpeakersB)}});
        store->rebuild("Start");
        ASSERT_TRUE(waitUntil([&] { return store->isRunning(); })) << c.what << ": " << store->errorMessage().value_or("");

        ASSERT_TRUE(waitUntil([&] { return atB.level(0, 4800) > 0.8f * kProgramLevel; })) << c.what;
        pump(1s);  // past the patch's fade-in
        for (std::uint32_t channel : {0u, 1u}) {
            EXPECT_NEAR(atB.level(channel), kProgramLevel, test::levelTolerance(kProgramLevel)) << c.what;
            EXPECT_GT(atB.toneShare(channel, kProgramFrequency), test::kCleanTone) << c.what;
            EXPECT_LT(atA.level(channel), 1e-3f) << c.what << ": still heard on its own output while tapped";
        }

        store->stop();
        EXPECT_TRUE(waitUntil([&] { return atA.level(0, 4800) > 0.8f * kProgramLevel; }))
            << c.what << ": not heard on its own output after the patch stopped";
        EXPECT_TRUE(waitUntil([&] { return atB.level(0, 4800) < 1e-3f; })) << c.what;
    }
}

// A program the running patch takes as a source, started only now: the patch takes it before it is heard
// on its own output, and hears it from its first moments on.
TEST_F(PipeWirePrograms, AProgramStartedWhileItsPatchRunsIsHeardThroughItFromItsStartAndNeverOnItsOwnOutput) {
    // In a device store, which tells its patches of programs that start.
    const UUID id = UUID::random();
    FileIO::writeAtomically(Paths::applicationSupport() / "devices.json",
                            JsonCoding::encode(std::vector<PatchConfig>{PatchConfig{
                                                   .id = id,
                                                   .name = "P",
                                                   .sources = {program("pw-cat")},
                                                   .sinks = {endpoint(kSpeakersB)},
                                               }})
                                .dump());
    auto devices = devicesStore();
    devices->start(id);
    GraphStore* store = devices->device(id);
    ASSERT_TRUE(store);
    ASSERT_TRUE(waitUntil([&] { return store->isRunning(); })) << store->errorMessage().value_or("");
    pump(500ms);
    test::MonitorRecorder atA(kSpeakersA, 1);
    test::MonitorRecorder atB(kSpeakersB, 1);
    ASSERT_TRUE(waitUntil([&] { return atA.frames() > 4800 && atB.frames() > 4800; }));
    const std::size_t beforeA = atA.frames();
    const std::size_t beforeB = atB.frames();

    // A tone of five seconds rising in pitch, played to its end: its pitch where the patch first hears it
    // tells how much of the program's sound was lost, however long the program took to start.
    constexpr std::size_t kWindow = 480;
    constexpr double kSweep = 100;
    test::Player player(test::testHome(), kProgramFrequency, kProgramAmplitude, std::nullopt, 5s,
                        std::nullopt, kSweep);
    ASSERT_TRUE(waitUntil([&] { return player.finished(); }, 15s)) << "the player did not end";
    pump(300ms);
    const auto throughPatch = atB.last(0, atB.frames() - beforeB);
    std::optional<std::size_t> firstHeard;
    std::size_t heard = 0;
    for (std::size_t at = 0; at + kWindow <= throughPatch.size(); at += kWindow) {
        if (test::rms({throughPatch.data() + at, kWindow}) <= 0.8f * kProgramLevel) continue;
        if (!firstHeard) firstHeard = at;
        heard += kWindow;
    }
    ASSERT_TRUE(firstHeard) << "the patch never heard the program";
    // The pitch over the first 20 ms heard is the tone's at their middle.
    const double pitch = frequencyOf(
        {throughPatch.data() + *firstHeard, std::min<std::size_t>(960, throughPatch.size() - *firstHeard)});
    const double lostSeconds = (pitch - kProgramFrequency) / kSweep - 0.01;
    // Below zero only when the pitch was misread: nothing is heard before it is played.
    EXPECT_THAT(lostSeconds, ::testing::AllOf(::testing::Ge(-0.05), ::testing::Le(0.2)))
        << "the first " << std::lround(lostSeconds * 1000) << " ms of the program were lost ("
        << *firstHeard / 48 << " ms after it was started)";
    // A busy machine may drop a cycle here and there; a lost start would take a second or more.
    EXPECT_GE(heard, 48000u * 45 / 10)
        << "heard " << heard / 48 << " ms of the program's 5000 ms through the patch";
    const auto ownOutput = atA.last(0, atA.frames() - beforeA);
    ASSERT_GT(ownOutput.size(), 48000u * 5);
    const float loudest = std::transform_reduce(
        ownOutput.begin(), ownOutput.end(), 0.0f, [](float a, float b) { return std::max(a, b); },
        [](float x) { return std::fabs(x); });
    EXPECT_LT(loudest, 1e-3f) << "heard on its own output";
    store->stop();
    pump(300ms);
}

TEST_F(PipeWirePrograms, ATappedProgramIsHeardAgainWhenTheProgramHoldingTheTapDies) {
    test::Player player(test::testHome(), kProgramFrequency, kProgramAmplitude);
    test::MonitorRecorder atA(kSpeakersA, 2);
    ASSERT_TRUE(waitUntil([&] { return atA.level(0, 4800) > 0.8f * kProgramLevel; }));

    // Another run of this suite holds a tap on the player, and is killed without a chance to let go.
    std::string self = "/proc/self/exe", filter = "--gtest_filter=PipeWireTapHolder.*",
                disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};
    pid_t holder = 0;
    ASSERT_EQ(posix_spawn(&holder, argv[0], nullptr, nullptr, argv, environ), 0);
    const bool muted = waitUntil([&] { return atA.level(0, 4800) < 1e-3f; }, 10s);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(muted) << "the other run's tap never muted the player";
    EXPECT_TRUE(waitUntil([&] { return atA.level(0, 4800) > 0.8f * kProgramLevel; }))
        << "the player stayed muted after the program holding the tap died";
}

// Run only by the test above, in a process of its own: taps the player and waits to be killed.
TEST(PipeWireTapHolder, DISABLED_HoldsATapOnThePlayerUntilKilled) {
    VirtualTime::deactivate();
    AudioBackends::install(PipeWireBackend::connect());
    std::vector<AudioObjectID> processes;
    for (int tries = 0; tries < 500 && processes.empty(); ++tries) {
        processes = AudioProcessLister::processObjectIDs("pw-cat");
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(processes.empty());
    const auto tap = ProcessTap::make(processes);
    for (;;) std::this_thread::sleep_for(1s);
}

}  // namespace
}  // namespace fw
