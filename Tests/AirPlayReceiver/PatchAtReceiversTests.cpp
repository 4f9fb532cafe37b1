// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <cstdio>
#include <fmt/format.h>
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>

#include "App/AirPlay/AirPlayTargetsModel.hpp"
#include "App/Support/GraphStoreFixture.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "Foundation/DispatchQueue.hpp"
#include "ReceiverFixture.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using State = AirPlaySinkFeeder::State;

/// Patches on the simulated hardware, on the machine's clock, whose AirPlay outputs are the real
/// receivers, found through the program's discovery. The test's thread plays the main queue.
class PatchAtReceivers : public test::GraphStoreTest {
protected:
    void SetUp() override {
        receivers = test::testReceivers();
        if (receivers.empty()) GTEST_SKIP() << "no AirPlay receivers: run through scripts/airplay-receivers";
        VirtualTime::deactivate();
        hardware.reset();
        hardware.installDriver();
        addDevice(inputDevice("mic"));
        addDevice(outputDevice("spk"));
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
        AirPlayTargetsModel::shared().start();
        ASSERT_TRUE(runUntil([&] {
            return AirPlayTargetsModel::discovery().endpoints().size() >= receivers.size();
        })) << "the receivers were not discovered";
    }

    void TearDown() override {
        // A receiver a test ended runs again for the next.
        for (const auto& receiver : receivers)
            if (!receiver.running()) {
                receiver.start();
                runUntil([&] { return listed(sinkUID(receiver.name)); });
            }
        test::GraphStoreTest::TearDown();
    }

    static bool listed(const std::string& uid) {
        const auto deviceID = AirPlayTarget::deviceID(uid);
        return deviceID && AirPlayTargetsModel::discovery().endpoint(*deviceID).has_value();
    }

    /// Plays the main queue until `done()` holds or `limit` has passed.
    static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            DispatchQueue::main().drain();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    static void runFor(std::chrono::milliseconds span) {
        runUntil([] { return false; }, span);
    }

    /// The output uid of the receiver announced as `name`.
    static std::string sinkUID(const std::string& name) {
        for (const auto& e : AirPlayTargetsModel::discovery().endpoints())
            if (e.info.name == name) return AirPlayTarget::uid(e.info.deviceID);
        return {};
    }

    std::unique_ptr<GraphStore> startPatch(const std::vector<std::string>& airPlaySinks) {
        std::vector<PatchEndpoint> sinks = {device("spk")};
        for (const auto& uid : airPlaySinks)
            sinks.push_back(PatchEndpoint{.uid = uid, .kind = PatchEndpoint::Kind::airplay});
        auto store = std::make_unique<GraphStore>(
            PatchConfig{.name = "P", .sources = {device("mic")}, .sinks = std::move(sinks)},
            GraphStoreServices{driver, sounds, AirPlayTargetsModel::discovery(), editors, monitors});
        publishOwnDevice(*store);
        showDevices(*store);
        store->rebuild("Start");
        EXPECT_TRUE(runUntil([&] { return store->isRunning(); }));
        return store;
    }

    /// Silence long enough for the receivers to play what they hold, then the patch stops.
    void playOut(GraphStore& store) {
        hardware.setInputSignal("mic", SimulatedSignal::silence());
        runFor(1500ms);
        store.stop();
    }

    static State stateOf(const GraphStore& store, const std::string& uid) {
        const auto found = store.airPlayStates().find(uid);
        return found == store.airPlayStates().end() ? State::waitingForSound : found->second;
    }

    /// Starts the receiver again; once it is listed the patch plays to it within 2 s, the sound goes on
    /// for 2 s, and the receiver plays those 2 s of the tone.
    void startAndExpectPlaying(GraphStore& store, const test::TestReceiver& receiver, const std::string& uid) {
        const std::size_t before = receiver.playedLeft().size();
        ASSERT_TRUE(receiver.start());
        ASSERT_TRUE(runUntil([&] { return listed(uid); })) << "the receiver was not listed again";
        const auto listedAt = std::chrono::steady_clock::now();
        ASSERT_TRUE(runUntil([&] { return stateOf(store, uid) == State::playing; }, 2s))
            << "not playing 2 s after the receiver was listed again";
        EXPECT_LT(std::chrono::steady_clock::now() - listedAt, 2s);
        runFor(2s);
        playOut(store);
        receiver.waitUntilPlayedOut();
        const auto played = receiver.playedLeft();
        const auto tone = test::PlayedTone::measure(played, before);
        EXPECT_NEAR(tone.soundSeconds, 2, 0.5);
        EXPECT_NEAR(tone.frequency, 1000, 10);
    }

    std::vector<test::TestReceiver> receivers;
};

TEST_F(PatchAtReceivers, TheProgramsDiscoveryListsTheReceiversByName) {
    AirPlayTargetsModel& model = AirPlayTargetsModel::shared();
    ASSERT_TRUE(runUntil([&] { return model.endpoints().size() == receivers.size(); }));
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        const auto& endpoint = model.endpoints()[i];
        EXPECT_EQ(endpoint.info.name, receivers[i].name);
        EXPECT_EQ(endpoint.host, "127.0.0.1");
        EXPECT_EQ(endpoint.port, receivers[i].port);
        EXPECT_TRUE(endpoint.info.supportsPlainRAOP());
        EXPECT_EQ(AirPlayTargetsModel::unsupportedReason(endpoint), std::nullopt);
        EXPECT_EQ(model.endpoint(endpoint.info.deviceID), endpoint);
    }
}

TEST_F(PatchAtReceivers, AMicrophonePlaysThroughAReceiverUntilASilenceAndAgainAfterIt) {
    const test::TestReceiver& receiver = receivers.at(0);
    const std::string uid = sinkUID(receiver.name);
    auto store = startPatch({uid});
    ASSERT_TRUE(runUntil([&] { return stateOf(*store, uid) == State::playing; }));
    EXPECT_EQ(store->airPlayStatusText(uid), "spielt");
    runFor(3s);

    hardware.setInputSignal("mic", SimulatedSignal::silence());
    ASSERT_TRUE(runUntil([&] { return stateOf(*store, uid) == State::waitingForSound; }, 13s));
    EXPECT_THAT(log.messages(FWLog::Category::airplay), Contains("[" + uid + "] 10 s Stille → TEARDOWN"));

    hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
    ASSERT_TRUE(runUntil([&] { return stateOf(*store, uid) == State::playing; }));
    runFor(2s);
    playOut(*store);
    receiver.waitUntilPlayedOut();

    const auto played = receiver.playedLeft();
    const auto sounds = test::PlayedTone::sounds(played);
    ASSERT_EQ(sounds.size(), 2u) << "a tone, a silence, the tone again";
    const double lengths[] = {3, 2};
    for (std::size_t s = 0; s < 2; ++s) {
        const auto tone = test::PlayedTone::measure(played, sounds[s].first, sounds[s].second + 1);
        EXPECT_NEAR(tone.soundSeconds, lengths[s], 0.5) << s;
        EXPECT_NEAR(tone.frequency, 1000, 10) << s;
        EXPECT_NEAR(tone.rmsDBFS, 20 * std::log10(0.5 / std::sqrt(2.0)), 0.5) << s;
    }
}

TEST_F(PatchAtReceivers, TwoReceiversOfOnePatchStartOnOneClock) {
    ASSERT_GE(receivers.size(), 2u);
    const std::string first = sinkUID(receivers[0].name), second = sinkUID(receivers[1].name);
    auto store = startPatch({first, second});
    ASSERT_TRUE(runUntil([&] {
        return stateOf(*store, first) == State::playing && stateOf(*store, second) == State::playing;
    }));
    runFor(3s);
    playOut(*store);

    // One started the clock, the other joined it at a packet boundary.
    std::vector<std::string> joins;
    for (const auto& message : log.messages(FWLog::Category::airplay))
        if (message.find("Uhr geteilt") != std::string::npos) joins.push_back(message);
    ASSERT_EQ(joins.size(), 2u);
    EXPECT_THAT(joins, Contains(HasSubstr("Einstieg bei Frame 0, Nutzer 1")));
    EXPECT_THAT(joins, Contains(HasSubstr(", Nutzer 2")));
    for (const auto& receiver : receivers) {
        receiver.waitUntilPlayedOut();
        const auto tone = test::PlayedTone::measure(receiver.playedLeft());
        EXPECT_NEAR(tone.soundSeconds, 3, 0.5) << receiver.name;
        EXPECT_NEAR(tone.frequency, 1000, 10) << receiver.name;
        EXPECT_NEAR(tone.rmsDBFS, 20 * std::log10(0.5 / std::sqrt(2.0)), 0.5) << receiver.name;
    }
}

TEST_F(PatchAtReceivers, AReceiverSwitchedOnAfterThePatchStartedIsConnectedOnceListed) {
    const test::TestReceiver& receiver = receivers.at(0);
    const std::string uid = sinkUID(receiver.name);
    ASSERT_TRUE(receiver.stop(SIGTERM));
    ASSERT_TRUE(runUntil([&] { return !listed(uid); })) << "the ended receiver stayed listed";

    auto store = startPatch({uid});
    ASSERT_TRUE(runUntil([&] { return stateOf(*store, uid) == State::unreachable; }));
    EXPECT_EQ(store->airPlayStatusText(uid), "nicht im Netz");
    runFor(1s);
    startAndExpectPlaying(*store, receiver, uid);
}

// Restarted (ended in order) or killed while the music plays, the receiver is unreachable, never busy,
// and plays again once it is back, while the sound never paused.
TEST_F(PatchAtReceivers, AReceiverRestartedOrKilledMidStreamPlaysAgainOnceListed) {
    const test::TestReceiver& receiver = receivers.at(0);
    const std::string uid = sinkUID(receiver.name);
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "restarted" : "killed");
        hardware.setInputSignal("mic", SimulatedSignal::sine(1000, 0.5f));
        auto store = startPatch({uid});
        ASSERT_TRUE(runUntil([&] { return stateOf(*store, uid) == State::playing; }));
        runFor(1s);
        ASSERT_TRUE(receiver.stop(signal));
        ASSERT_TRUE(runUntil([&] { return stateOf(*store, uid) == State::unreachable; }));
        ASSERT_TRUE(runUntil([&] { return !listed(uid); })) << "the ended receiver stayed listed";
        startAndExpectPlaying(*store, receiver, uid);
        EXPECT_THAT(log.messages(FWLog::Category::airplay), ::testing::Not(Contains(HasSubstr("] busy:"))));
    }
}

// Restarted in a moment while the music plays (ended in order and started again at once), the receiver
// may never be seen missing from the list: it is tried again all the same, and plays within 5 s. Its new
// announcement (or its return to the list) brings it back, or, where the network's announcement is slower
// than 3 s on a busy machine, the retry: the log says which, and the test prints it.
TEST_F(PatchAtReceivers, AReceiverRestartedInAMomentPlaysAgain) {
    const test::TestReceiver& receiver = receivers.at(0);
    const std::string uid = sinkUID(receiver.name);
    auto store = startPatch({uid});
    ASSERT_TRUE(runUntil([&] { return stateOf(*store, uid) == State::playing; }));
    runFor(1s);
    const std::size_t before = receiver.playedLeft().size();
    ASSERT_TRUE(receiver.stop(SIGTERM));
    ASSERT_TRUE(receiver.start());
    const auto restarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return stateOf(*store, uid) == State::unreachable; }, 5s))
        << "the restart went unnoticed";
    ASSERT_TRUE(runUntil([&] { return stateOf(*store, uid) == State::playing; }, 10s))
        << "not tried again within 10 s of the restart";
    EXPECT_LT(std::chrono::steady_clock::now() - restarted, 5s);
    std::vector<std::string> attempts;
    for (const auto& message : log.messages(FWLog::Category::airplay))
        if (message.find("neuer Versuch") != std::string::npos) attempts.push_back(message);
    ASSERT_FALSE(attempts.empty());
    EXPECT_THAT(attempts.front(), ::testing::AnyOf(HasSubstr("neu angekündigt"), HasSubstr("wieder im Netz"),
                                                   HasSubstr("Wiederholung fällig")))
        << ::testing::PrintToString(attempts);
    std::printf("brought back by: %s\n", attempts.front().c_str());
    runFor(2s);
    playOut(*store);
    receiver.waitUntilPlayedOut();
    const auto tone = test::PlayedTone::measure(receiver.playedLeft(), before);
    EXPECT_GT(tone.soundSeconds, 1.5);
    EXPECT_NEAR(tone.frequency, 1000, 10);
}

/// The runs of at least 32 frames without sound (below 1 % of full scale) between the first and the last
/// sound of `samples`, as (start, length) in frames.
template <typename Sample>
std::vector<std::pair<std::size_t, std::size_t>> silentRuns(const std::vector<Sample>& samples, double loud) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    const auto quiet = [&](std::size_t i) { return std::abs(double(samples[i])) < 0.01 * loud; };
    std::size_t first = 0, last = samples.size();
    while (first < samples.size() && quiet(first)) ++first;
    while (last > first && quiet(last - 1)) --last;
    for (std::size_t i = first; i < last;) {
        std::size_t j = i;
        while (j < last && quiet(j)) ++j;
        if (j - i >= 32) runs.emplace_back(i, j - i);
        i = j == i ? i + 1 : j;
    }
    return runs;
}

std::string describe(const std::vector<std::pair<std::size_t, std::size_t>>& runs, double rate) {
    std::string text = std::to_string(runs.size()) + " runs of silence >= 32 frames";
    for (const auto& [start, length] : runs)
        text += "\n    at " + std::to_string(start / rate) + " s: " + std::to_string(length) + " frames";
    return text;
}

struct ExtraRuns {
    std::size_t count = 0;
    std::string text;
};

/// The receiver's runs of silence that the engine's output does not have: the two lists are walked in
/// order, pairing a receiver's run with an engine run at least as long (within 3 ms) — catching up may
/// have cut the engine's silence short, never lengthened it — and, once a pair has set how far the
/// receiver is behind, no more than half a second from where that places it. Unless the engine's
/// recording began `before` the receiver played, what is left over at the receiver before the first
/// pair is not counted: the receiver played what came before the engine's recording.
ExtraRuns extraRuns(const std::vector<std::pair<std::size_t, std::size_t>>& engine,
                    const std::vector<std::pair<std::size_t, std::size_t>>& played, bool before = false) {
    const auto seconds = [](std::size_t frames, double rate) { return static_cast<double>(frames) / rate; };
    std::optional<double> behind;  // receiver time − engine time at the last pair
    const auto same = [&](std::size_t e, std::size_t r) {
        if (seconds(played[r].second, 44100) > seconds(engine[e].second, 48000) + 0.003) return false;
        const double gap = seconds(played[r].first, 44100) - seconds(engine[e].first, 48000);
        return !behind || std::abs(gap - *behind) < 0.5;
    };
    std::size_t e = 0;
    bool paired = before;
    ExtraRuns extra;
    for (std::size_t r = 0; r < played.size(); ++r) {
        std::size_t ahead = e;
        while (ahead < engine.size() && ahead < e + 3 && !same(ahead, r)) ++ahead;
        if (ahead < engine.size() && ahead < e + 3) {
            behind = seconds(played[r].first, 44100) - seconds(engine[ahead].first, 48000);
            e = ahead + 1;
            paired = true;
            continue;
        }
        if (!paired) continue;
        ++extra.count;
        extra.text += "\n    at " + std::to_string(seconds(played[r].first, 44100)) +
                      " s: " + std::to_string(played[r].second) + " frames";
    }
    extra.text = std::to_string(extra.count) + " runs not in the engine's output" + extra.text;
    return extra;
}

/// How much later the second receiver plays what the first plays at frame `at` of its recording, in
/// milliseconds; `lag` is where the second one's recording holds the same audio, as found last (or a
/// first guess), and is updated.
std::optional<double> offsetMs(const test::TestReceiver& a, const test::PlayClock& aClock,
                               const std::vector<std::int16_t>& aPlayed, const test::TestReceiver& b,
                               const test::PlayClock& bClock, const std::vector<std::int16_t>& bPlayed,
                               std::size_t at, std::optional<std::ptrdiff_t>& lag) {
    const auto found = test::contentLag(aPlayed, at, bPlayed, lag.value_or(0), lag ? 441 : 44100);
    if (!found) return std::nullopt;
    lag = found;
    const std::uintmax_t aFrame = a.startOffset / 4 + at;
    const std::uintmax_t bFrame =
        b.startOffset / 4 + static_cast<std::uintmax_t>(static_cast<std::ptrdiff_t>(at) + *found);
    const auto aTime = aClock.playedAt(aFrame, aFrame - 44100, aFrame + 44100);
    const auto bTime = bClock.playedAt(bFrame, bFrame - 44100, bFrame + 44100);
    if (!aTime || !bTime) return std::nullopt;
    return (*bTime - *aTime) * 1000;
}

// What the engine plays reaches every receiver of the patch, without a silence the engine did not have
// and in step within 2 ms, through the engine pausing for 300 ms and catching up (a busy machine), the
// patch being rebuilt, and the engine losing 300 ms of its output (its device hanging).
TEST_F(PatchAtReceivers, AStallAndARebuildWhilePlayingAddNoSilenceAndKeepTheReceiversInStep) {
    ASSERT_GE(receivers.size(), 2u);
    hardware.setInputSignal("mic", SimulatedSignal::noise(0.5f, 7));
    const std::vector<std::string> uids = {sinkUID(receivers[0].name), sinkUID(receivers[1].name)};
    const test::PlayClock firstClock(receivers[0]), secondClock(receivers[1]);
    std::int64_t from = hardware.currentFrame("spk");
    auto store = startPatch(uids);
    std::vector<float> engine;
    const auto record = [&](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            runFor(50ms);
            const auto part = hardware.playedOutput("spk", 0, from);
            engine.insert(engine.end(), part.begin(), part.end());
        }
    };
    ASSERT_TRUE(runUntil([&] {
        record(0ms);
        return stateOf(*store, uids[0]) == State::playing && stateOf(*store, uids[1]) == State::playing;
    }));
    // The seconds of the first receiver's recording at which the receivers are compared: before each
    // event and at the end.
    std::vector<double> marks;
    const auto mark = [&] {
        marks.push_back(static_cast<double>(std::filesystem::file_size(receivers[0].output) / 4 -
                                            receivers[0].startOffset / 4) /
                            44100 -
                        0.5);
    };
    record(3s);
    mark();
    hardware.pauseDeviceIO("mic", 300ms);
    hardware.pauseDeviceIO("spk", 300ms);
    record(3s);
    mark();
    store->rebuild("Test");
    record(3s);
    mark();
    hardware.setDeviceStalled("spk", true);
    record(300ms);
    hardware.setDeviceStalled("spk", false);
    record(3s);
    mark();
    playOut(*store);

    const auto engineRuns = silentRuns(engine, 0.5);
    std::vector<std::vector<std::int16_t>> played;
    for (const auto& receiver : receivers) {
        receiver.waitUntilPlayedOut();
        played.push_back(receiver.playedLeft());
        const auto playedRuns = silentRuns(played.back(), 0.5 * 32767);
        const auto extra = extraRuns(engineRuns, playedRuns, true);
        EXPECT_EQ(extra.count, 0u) << receiver.name << ": " << extra.text
                                   << "\nengine output: " << describe(engineRuns, 48000)
                                   << "\nreceiver: " << describe(playedRuns, 44100);
    }
    std::optional<std::ptrdiff_t> lag;
    for (const double second : marks) {
        const auto offset = offsetMs(receivers[0], firstClock, played[0], receivers[1], secondClock,
                                     played[1], static_cast<std::size_t>(second * 44100), lag);
        ASSERT_TRUE(offset.has_value()) << second;
        std::cout << "the second receiver plays " << fmt::format("{:.2f}", *offset)
                  << " ms after the first at " << fmt::format("{:.1f}", second) << " s\n";
        EXPECT_LE(std::abs(*offset), 2.0) << "at " << second << " s";
    }
}

// A measurement run by hand (bench/airplay-dropouts, on a loaded machine), not a check: with
// FW_AIRPLAY_MEASURE_SECONDS set it plays noise for that long to every receiver and prints the runs of
// silence in what each receiver played and in what the engine played on its own output, and how far
// apart the first two receivers play.
TEST_F(PatchAtReceivers, MeasureDropouts) {
    const char* seconds = std::getenv("FW_AIRPLAY_MEASURE_SECONDS");
    if (!seconds) GTEST_SKIP() << "a measurement: set FW_AIRPLAY_MEASURE_SECONDS";
    std::vector<std::string> uids;
    std::vector<std::unique_ptr<test::PlayClock>> clocks;
    std::vector<std::vector<std::int16_t>> recordings;
    for (const auto& receiver : receivers) {
        uids.push_back(sinkUID(receiver.name));
        clocks.push_back(std::make_unique<test::PlayClock>(receiver));
    }
    // Noise, whose every stretch differs from every other: the receivers' recordings are matched by it.
    hardware.setInputSignal("mic", SimulatedSignal::noise(0.5f, 7));
    auto store = startPatch(uids);
    ASSERT_TRUE(runUntil([&] {
        return std::all_of(uids.begin(), uids.end(),
                           [&](const std::string& uid) { return stateOf(*store, uid) == State::playing; });
    }));
    std::int64_t from = hardware.currentFrame("spk");
    std::vector<float> engine;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::stod(seconds));
    while (std::chrono::steady_clock::now() < end) {
        runFor(250ms);
        const auto part = hardware.playedOutput("spk", 0, from);
        engine.insert(engine.end(), part.begin(), part.end());
    }
    std::map<std::string, AirPlayPacketSource::Stats> stats;
    for (const auto& uid : uids) stats[uid] = store->engine()->airPlayStats(uid).value_or(AirPlayPacketSource::Stats{});
    playOut(*store);

    const auto engineRuns = silentRuns(engine, 0.5);
    std::cout << "engine output (spk, " << engine.size() / 48000.0 << " s): " << describe(engineRuns, 48000)
              << "\n";
    for (std::size_t r = 0; r < receivers.size(); ++r) {
        receivers[r].waitUntilPlayedOut();
        const auto played = receivers[r].playedLeft();
        const auto playedRuns = silentRuns(played, 0.5 * 32767);
        std::cout << receivers[r].name << " (" << played.size() / 44100.0 << " s, underruns "
                  << stats[uids[r]].underruns << "): " << describe(playedRuns, 44100) << "\n  "
                  << extraRuns(engineRuns, playedRuns).text << "\n";
        recordings.push_back(played);
    }
    if (recordings.size() >= 2) {
        // Every 10 s of the first receiver's recording, how much later the second plays the same audio.
        std::optional<std::ptrdiff_t> lag;
        double largest = 0;
        std::string offsets;
        for (std::size_t at = 44100; at + 44100 < recordings[0].size(); at += 10 * 44100) {
            const auto offset = offsetMs(receivers[0], *clocks[0], recordings[0], receivers[1], *clocks[1],
                                         recordings[1], at, lag);
            if (!offset) continue;
            largest = std::max(largest, std::abs(*offset));
            offsets += " " + fmt::format("{:.2f}", *offset);
        }
        std::cout << "offset between the receivers (ms, every 10 s):" << offsets << "\n  largest "
                  << fmt::format("{:.2f}", largest) << " ms\n";
    }
    for (const auto& message : log.messages(FWLog::Category::airplay))
        if (message.find("unreachable") != std::string::npos || message.find("busy") != std::string::npos)
            std::cout << "  " << message << "\n";
}

}  // namespace
}  // namespace fw
