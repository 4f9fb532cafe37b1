// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <functional>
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

/// The receiver's runs of silence that the engine's output does not have: the two lists are walked in
/// order, pairing runs of the same length (within 3 ms); what is left over at the receiver after the first
/// pair was added on the way (before it, the receiver played what came before the engine's recording).
std::string extraRuns(const std::vector<std::pair<std::size_t, std::size_t>>& engine,
                      const std::vector<std::pair<std::size_t, std::size_t>>& played) {
    const auto seconds = [](std::size_t frames, double rate) { return static_cast<double>(frames) / rate; };
    const auto same = [&](std::size_t e, std::size_t r) {
        return std::abs(seconds(engine[e].second, 48000) - seconds(played[r].second, 44100)) < 0.003;
    };
    std::size_t e = 0, count = 0;
    bool paired = false;
    std::string text;
    for (std::size_t r = 0; r < played.size(); ++r) {
        std::size_t ahead = e;
        while (ahead < engine.size() && ahead < e + 3 && !same(ahead, r)) ++ahead;
        if (ahead < engine.size() && ahead < e + 3) {
            e = ahead + 1;
            paired = true;
            continue;
        }
        if (!paired) continue;
        ++count;
        text += "\n    at " + std::to_string(seconds(played[r].first, 44100)) + " s: " +
                std::to_string(played[r].second) + " frames";
    }
    return std::to_string(count) + " runs not in the engine's output" + text;
}

// A measurement run by hand (bench/airplay-dropouts, on a loaded machine), not a check: with
// FW_AIRPLAY_MEASURE_SECONDS set it plays a tone for that long to every receiver and prints the runs of
// silence in what each receiver played and in what the engine played on its own output.
TEST_F(PatchAtReceivers, MeasureDropouts) {
    const char* seconds = std::getenv("FW_AIRPLAY_MEASURE_SECONDS");
    if (!seconds) GTEST_SKIP() << "a measurement: set FW_AIRPLAY_MEASURE_SECONDS";
    std::vector<std::string> uids;
    for (const auto& receiver : receivers) uids.push_back(sinkUID(receiver.name));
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
                  << extraRuns(engineRuns, playedRuns) << "\n";
    }
    for (const auto& message : log.messages(FWLog::Category::airplay))
        if (message.find("unreachable") != std::string::npos || message.find("busy") != std::string::npos)
            std::cout << "  " << message << "\n";
}

}  // namespace
}  // namespace fw
