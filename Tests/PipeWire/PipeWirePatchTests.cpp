// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "PipeWire/MonitorRecorder.hpp"
#include "PipeWire/ToneMeasure.hpp"
#include "CoreAudio/PipeWire/PipeWireIONode.hpp"
#include "FerrowaveCore/Devices/AggregateDevice.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/LogBackend.hpp"
#include "PipeWire/ToneSource.hpp"
#include "PipeWire/PipeWirePatchTest.hpp"
#include "PipeWire/Player.hpp"
#include "Support/Logging/LogCapture.hpp"
#include "Support/TestEnvironment.hpp"

namespace fw {
namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using test::ForcedQuantum;
using test::kMicrophone;
using test::kMicrophoneAmplitude;
using test::kMicrophoneFrequency;
using test::kMicrophoneLevel;
using test::kSpeakersA;
using test::kSpeakersB;

class PipeWirePatch : public test::PipeWirePatchTest {
protected:
    /// A patch from the microphone to speakers A, running and heard at `atA` at the microphone's level;
    /// none, with the failure told, when it does not get there.
    std::unique_ptr<GraphStore> playingMicrophoneToSpeakersA(const test::MonitorRecorder& atA) {
        auto store = patch(PatchConfig{.name = "P", .sources = {PatchEndpoint{.uid = kMicrophone}},
                                       .sinks = {PatchEndpoint{.uid = kSpeakersA}}});
        store->rebuild("Start");
        if (!waitUntil([&] { return store->isRunning(); })) {
            ADD_FAILURE() << "not running: " << store->errorMessage().value_or("");
            return nullptr;
        }
        if (!waitUntil([&] { return atA.level(0, 4800) > 0.9f * kMicrophoneLevel; })) {
            ADD_FAILURE() << "not heard at the speakers";
            return nullptr;
        }
        return store;
    }
};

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

    // Silent soon after the stop. The daemon may still run a large quantum a test before asked for, a
    // cycle of which takes up to 170 ms on each hop to the monitor, so the wait is not one fixed span.
    store->stop();
    EXPECT_TRUE(waitUntil([&] { return atA.level(0, 2400) < 1e-4f; }, 1s)) << atA.level(0, 2400);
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
    auto store = playingMicrophoneToSpeakersA(patched);
    ASSERT_TRUE(store);

    // Stretches of steady playback after the start's fade-in, heard through the patch and along the plain
    // path at once. A machine that stalls its clients breaks the tone on both; the patch, one client more
    // on the way, may meet twice the stalls, and must add no click or gap of its own. Breaks are counted as
    // a listener hears them: one stall comes out as a click on one path and as a gap, two clicks, on
    // another. A stretch a stall spoiled is played again; a busy spell can spoil several in a row.
    std::string stretches;
    bool clean = false;
    for (int attempt = 0; attempt < 5 && !clean; ++attempt) {
        const std::size_t patchedStart = patched.frames();
        const std::size_t plainStart = plain.frames();
        pump(2s);
        const auto heard = patched.last(0, patched.frames() - patchedStart);
        ASSERT_GT(heard.size(), 48000u * 3 / 2);
        const test::Breaks through = test::breaks(heard, kMicrophoneFrequency, kMicrophoneAmplitude);
        const test::Breaks along =
            test::breaks(plain.last(0, plain.frames() - plainStart), kMicrophoneFrequency, kMicrophoneAmplitude);
        clean = through.heard.size() <= 2 * along.heard.size();
        stretches += " [patch: " + std::to_string(through.clicks) + " clicks, " + std::to_string(through.gaps) +
                     " gaps, first at frame " + std::to_string(through.first()) + "; plain path: " +
                     std::to_string(along.clicks) + " clicks, " + std::to_string(along.gaps) + " gaps]";
    }
    EXPECT_TRUE(clean) << stretches;

    store->stop();
    pump(300ms);
}

// Laptops and power-saving set-ups run long cycles: a tone crosses the patch whole at every quantum up
// to the graph's largest, whether the graph moves to it while the patch plays or the patch starts at it.
TEST_F(PipeWirePatch, AToneCrossesThePatchWholeAtEveryQuantumUpToTheLargest) {
    ASSERT_THAT(test::run("pw-metadata -n settings 0 clock.max-quantum"), HasSubstr("'8192'"))
        << "the test session allows no quantum of 8192";
    constexpr int kQuanta[] = {256, 1024, 2048, 4096, 8192};
    const ForcedQuantum forced;
    test::MonitorRecorder atA(kSpeakersA, 1);
    // The daemon may bring an idle driver back at the quantum it last ran at, forced or not: the
    // microphone is also heard along the plain path, as it is by anything else that uses it.
    test::MonitorRecorder atB(kSpeakersB, 1);
    const PlainPath plainPath;

    // Whole: a second heard at the speakers, all of it in cycles of the quantum, carries the tone and no
    // run of exact zeros. What was found last is told when it never is.
    std::string found;
    std::optional<std::size_t> since;
    const auto wholeAt = [&](std::size_t quantum) {
        if (atA.cycleFrames() != quantum) {
            found = "cycles of " + std::to_string(atA.cycleFrames()) + " frames heard";
            since.reset();
            return false;
        }
        if (!since) since = atA.frames();
        if (atA.frames() < *since + 48000) return false;
        const auto heard = atA.last(0, 48000);
        const test::ZeroRuns zeros = test::zeroRuns(heard);
        const float level = test::rms(heard);
        found = std::to_string(zeros.runs) + " runs of exact zeros, " +
                std::to_string(zeros.zeros * quantum / heard.size()) + " zeros per cycle of " +
                std::to_string(quantum) + ", level " + std::to_string(level);
        return zeros.runs == 0 && level > 0.8f * kMicrophoneLevel;
    };

    auto store = playingMicrophoneToSpeakersA(atA);
    ASSERT_TRUE(store);
    for (const int quantum : kQuanta) {
        ForcedQuantum::force(quantum);
        since.reset();
        EXPECT_TRUE(waitUntil([&] { return wholeAt(quantum); }, 15s))
            << "moved to " << quantum << ": " << found;
    }
    for (const int quantum : kQuanta) {
        store->stop();
        ASSERT_TRUE(waitUntil([&] { return !store->isRunning(); }));
        // The microphone, kept running by the plain path, is at the quantum before the patch joins it.
        // The daemon now and then misses a change made as the patch's node goes: it is made again.
        const auto atQuantum = [&] { return atB.cycleFrames() == static_cast<std::size_t>(quantum); };
        ForcedQuantum::force(quantum);
        for (int again = 0; again < 2 && !waitUntil(atQuantum, 3s); ++again) {
            ForcedQuantum::force(0);
            ForcedQuantum::force(quantum);
        }
        ASSERT_TRUE(atQuantum()) << "the graph did not move to " << quantum;
        store->rebuild("Start");
        ASSERT_TRUE(waitUntil([&] { return store->isRunning(); })) << store->errorMessage().value_or("");
        since.reset();
        EXPECT_TRUE(waitUntil([&] { return wholeAt(quantum); }, 15s))
            << "started at " << quantum << ": " << found;
    }
    store->stop();
    pump(300ms);
}

/// The hardware log's lines while it lives.
struct HardwareLog {
    HardwareLog() {
        LogBackend::setSink([this](std::string_view, std::string_view category, LogBackend::Type, std::string_view message) {
            if (category != "hw") return;
            std::lock_guard lock(mutex);
            lines.emplace_back(message);
        });
    }
    ~HardwareLog() { LogBackend::setSink({}); }
    std::vector<std::string> read() {
        std::lock_guard lock(mutex);
        return lines;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

/// The links from a node whose name `from` takes to one whose name `to` takes, as the daemon shows them:
/// id → serial (the daemon gives a new link the id of one removed, never its serial).
std::map<std::uint32_t, std::uint64_t> linksBetween(const std::function<bool(const std::string&)>& from,
                                                    const std::function<bool(const std::string&)>& to) {
    const auto dump = nlohmann::json::parse(test::run("pw-dump"), nullptr, false);
    if (!dump.is_array()) return {};
    std::set<std::uint32_t> outputs, inputs;
    std::map<std::uint32_t, std::uint64_t> links;
    for (const auto& object : dump) {
        const auto props = object.value("info", nlohmann::json::object()).value("props", nlohmann::json::object());
        const std::string name = props.value("node.name", "");
        if (object.value("type", "") != "PipeWire:Interface:Node") continue;
        if (from(name)) outputs.insert(object.value("id", 0u));
        if (to(name)) inputs.insert(object.value("id", 0u));
    }
    for (const auto& object : dump) {
        if (object.value("type", "") != "PipeWire:Interface:Link") continue;
        const auto info = object.value("info", nlohmann::json::object());
        if (outputs.contains(info.value("output-node-id", 0u)) && inputs.contains(info.value("input-node-id", 0u)))
            links[object.value("id", 0u)] =
                info.value("props", nlohmann::json::object()).value("object.serial", std::uint64_t{0});
    }
    return links;
}

// A patchbay program or the session manager's policy may remove links of ours, those to a speaker as
// those from a program the patch taps: one removed while the patch plays is made again at once (the
// speakers silent for less than 5 s, which a loaded two-core machine meets), and logged.
TEST_F(PipeWirePatch, ALinkRemovedWhileThePatchPlaysIsMadeAgainAtOnceAndLogged) {
    const auto ours = [](const std::string& name) { return name.starts_with(AggregateDevice::uidPrefix); };
    const auto named = [](std::string wanted) { return [wanted](const std::string& name) { return name == wanted; }; };
    struct Case {
        const char* what;
        PatchEndpoint source;
        std::function<bool(const std::string&)> from, to;
    };
    const Case cases[] = {
        {"a speaker's links", PatchEndpoint{.uid = kMicrophone}, ours, named(kSpeakersA)},
        {"a tapped program's links", program("pw-cat"), named("pw-cat"), ours},
    };
    // The program plays at the microphone's level, on the speaker the patch does not play to.
    const test::Player player(test::testHome(), 1000, kMicrophoneAmplitude, std::string(kSpeakersB));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::MonitorRecorder atA(kSpeakersA, 2);
        auto store = patch(PatchConfig{.name = "P", .sources = {c.source}, .sinks = {PatchEndpoint{.uid = kSpeakersA}}});
        store->rebuild("Start");
        ASSERT_TRUE(waitUntil([&] { return store->isRunning(); })) << store->errorMessage().value_or("");
        const auto heard = [&](std::size_t since) {
            return atA.frames() > since + 4800 && atA.level(0, 2400) > 0.9f * kMicrophoneLevel &&
                   atA.level(1, 2400) > 0.9f * kMicrophoneLevel;
        };
        ASSERT_TRUE(waitUntil([&] { return heard(0); })) << "not heard at the speakers";
        HardwareLog log;

        // A node of ours that is going (an earlier patch's, or one made anew on a busy machine) may hold
        // links of its own for a moment: the patch's two are taken once they are all there is.
        std::map<std::uint32_t, std::uint64_t> removed;
        ASSERT_TRUE(waitUntil([&] {
            removed = linksBetween(c.from, c.to);
            return removed.size() == 2;
        })) << removed.size() << " links";
        std::set<std::uint64_t> removedSerials;
        const std::size_t mark = atA.frames();
        for (const auto& [id, serial] : removed) {
            removedSerials.insert(serial);
            test::run("pw-cli destroy " + std::to_string(id));
        }
        ASSERT_TRUE(waitUntil([&] {
            const auto now = linksBetween(c.from, c.to);
            return now.size() == 2 && std::none_of(now.begin(), now.end(), [&](const auto& link) {
                       return removedSerials.contains(link.second);
                   });
        })) << "the links were not made again";
        const std::size_t relinked = atA.frames();
        EXPECT_TRUE(waitUntil([&] { return heard(relinked); })) << "not heard again";
        // The gap the removal left, as the speakers played it.
        const std::size_t gap = test::longestGap(atA.last(0, atA.frames() - mark), kMicrophoneAmplitude);
        EXPECT_LT(gap, 5u * 48000u) << "silent for " << gap / 48 << " ms";
        const auto lines = log.read();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("neu hergestellt") != std::string::npos; }),
                  2)
            << ::testing::PrintToString(lines);
        store->stop();
        pump(300ms);
    }
}

// Speakers of sixteen channels unplugged and plugged in again while nothing holds the quantum, now and
// then at a longer cycle than the one the patch's buffers were first made for: the patch plays on them
// once they are back, writes no further than the buffers it is given hold, and the program lives.
TEST_F(PipeWirePatch, SpeakersPluggedInAgainAreServedWhateverTheCycle) {
    constexpr const char* kPlugged = "ferrowave-test-plugged-16";
    const auto plug = [] {
        test::run(std::string("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = ") +
                  kPlugged +
                  " node.description = \"Plugged 16\" media.class = Audio/Sink audio.position = [ AUX0 AUX1 AUX2 AUX3 "
                  "AUX4 AUX5 AUX6 AUX7 AUX8 AUX9 AUX10 AUX11 AUX12 AUX13 AUX14 AUX15 ] object.linger = true "
                  "session.suspend-timeout-seconds = 0 priority.session = 10 }'");
    };
    const ForcedQuantum forced;
    plug();
    ASSERT_TRUE(waitUntil([&] { return device(kPlugged).has_value(); }));
    auto store = patch(PatchConfig{.name = "P", .sources = {PatchEndpoint{.uid = kMicrophone}},
                                   .sinks = {PatchEndpoint{.uid = kPlugged}}});
    store->rebuild("Start");
    ASSERT_TRUE(waitUntil([&] { return store->isRunning(); })) << store->errorMessage().value_or("");

    // Free, held long, free again, and long once more: whatever cycle the server picks as the device
    // comes back.
    for (const int quantum : {0, 2048, 0, 4096}) {
        SCOPED_TRACE(quantum);
        {
            test::MonitorRecorder at(kPlugged, 1);
            ASSERT_TRUE(waitUntil([&] { return at.level(0, 4800) > 0.4f * kMicrophoneLevel; }, 10s))
                << "not heard on the plugged-in speakers";
        }
        test::run("pw-cli destroy " + nodeID(kPlugged));
        ASSERT_TRUE(waitUntil([&] { return !device(kPlugged).has_value(); }));
        ForcedQuantum::force(quantum);
        pump(300ms);
        plug();
        ASSERT_TRUE(waitUntil([&] { return device(kPlugged).has_value(); }));
    }
    {
        test::MonitorRecorder at(kPlugged, 1);
        EXPECT_TRUE(waitUntil([&] { return at.level(0, 4800) > 0.4f * kMicrophoneLevel; }, 10s));
    }
    store->stop();
    pump(300ms);
    test::run("pw-cli destroy " + nodeID(kPlugged));
    EXPECT_TRUE(waitUntil([&] { return !device(kPlugged).has_value(); }));
}

// The server schedules the patch's node but no longer runs it (seen once on a desktop: the node was
// signalled every cycle, and silent): within a few seconds the node is made anew, the patch is heard
// again, and the user is told.
TEST_F(PipeWirePatch, ANodeScheduledButNotRunIsMadeAnewAndTheUserTold) {
    test::MonitorRecorder atA(kSpeakersA, 2);
    auto store = playingMicrophoneToSpeakersA(atA);
    ASSERT_TRUE(store);
    test::LogCapture log;

    PipeWireIONode::stallNodesMadeSoFar();
    const auto stalled = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitUntil([&] { return store->errorMessage().has_value(); }, 10s)) << "nobody told the user";
    EXPECT_LT(std::chrono::steady_clock::now() - stalled, 5s);
    EXPECT_THAT(*store->errorMessage(), HasSubstr("Audioverbindung wurde neu aufgebaut"));
    EXPECT_THAT(log.messages(FWLog::Category::graph), Contains(HasSubstr("Audioverbindung neu aufgebaut")));
    EXPECT_TRUE(waitUntil([&] { return atA.level(0, 4800) > 0.9f * kMicrophoneLevel; }, 5s)) << "not heard again";
    EXPECT_TRUE(store->isRunning());
    store->stop();
    pump(300ms);
}

// A patch that carries nothing but silence gives the graph its usual cycle back after a second, so that
// its node no longer wakes hundreds of times a second for nothing, and asks for its own short one again
// as soon as sound comes, which is heard at once.
TEST_F(PipeWirePatch, AQuietPatchAsksForTheUsualCycleAndForItsOwnAgainWhenSoundComes) {
    constexpr const char* kQuiet = "ferrowave-test-quiet";
    test::run(std::string("pw-cli create-node adapter '{ factory.name = support.null-audio-sink node.name = ") + kQuiet +
              " media.class = Audio/Source/Virtual audio.position = [ FL FR ] object.linger = true "
              "session.suspend-timeout-seconds = 0 }'");
    ASSERT_TRUE(waitUntil([&] { return device(kQuiet).has_value(); }));
    // What our node asks for, as the daemon shows it.
    const auto latency = [] {
        const auto dump = nlohmann::json::parse(test::run("pw-dump"), nullptr, false);
        if (!dump.is_array()) return std::string();
        for (const auto& object : dump) {
            const auto props = object.value("info", nlohmann::json::object()).value("props", nlohmann::json::object());
            if (props.value("node.name", "").starts_with(AggregateDevice::uidPrefix) && props.contains("node.latency"))
                return props.value("node.latency", "");
        }
        return std::string();
    };
    test::MonitorRecorder atB(kSpeakersB, 1);
    auto store = patch(PatchConfig{.name = "P", .sources = {PatchEndpoint{.uid = kQuiet}},
                                   .sinks = {PatchEndpoint{.uid = kSpeakersB}}});
    store->rebuild("Start");
    ASSERT_TRUE(waitUntil([&] { return store->isRunning(); })) << store->errorMessage().value_or("");
    EXPECT_TRUE(waitUntil([&] { return latency() == "1024/48000"; }, 10s)) << "asks for " << latency();

    // Quiet long enough for the engine to rest too: the tone is heard from its first millisecond on at
    // its level, without a fade-in or a gap (the test tone's two channels are linked one after the
    // other, so the level may step up once, never down).
    pump(2s);
    test::ToneSource tone(kQuiet, 1000, 0.5f);
    ASSERT_TRUE(tone.isLinked());
    EXPECT_TRUE(waitUntil([&] { return atB.level(0, 4800) > 0.3f; }, 5s)) << "not heard";
    EXPECT_TRUE(waitUntil([&] { return latency() == "256/48000"; }, 5s)) << "asks for " << latency();
    pump(300ms);
    const std::vector<float> played = atB.last(0, 48000);
    const auto onset = std::find_if(played.begin(), played.end(), [](float x) { return std::abs(x) > 0.05f; });
    ASSERT_GE(played.end() - onset, 4800);
    const auto peak = [&](int millisecond) {
        float loudest = 0;
        for (auto at = onset + millisecond * 48; at != onset + (millisecond + 1) * 48; ++at)
            loudest = std::max(loudest, std::abs(*at));
        return loudest;
    };
    EXPECT_NEAR(peak(0), peak(1), 0.1f * peak(1)) << "the first millisecond";
    for (int millisecond = 1; millisecond < 100; ++millisecond)
        EXPECT_GE(peak(millisecond), 0.9f * peak(millisecond - 1)) << "millisecond " << millisecond;

    // Its source turned down to nothing, the patch rests again after playing the tone: the speaker
    // hears silence, never the last block played again.
    store->setSourceGain(kQuiet, 0);
    pump(2500ms);
    EXPECT_LT(atB.level(0, 48000), 1e-4f) << "while resting";

    store->stop();
    pump(300ms);
    test::run("pw-cli destroy " + nodeID(kQuiet));
    EXPECT_TRUE(waitUntil([&] { return !device(kQuiet).has_value(); }));
}

}  // namespace
}  // namespace fw
