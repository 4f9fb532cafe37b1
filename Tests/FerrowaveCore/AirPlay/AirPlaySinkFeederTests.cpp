// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <numbers>

#include "CoreAudio/PCMBuffer.hpp"
#include "FerrowaveCore/AirPlay/AirPlaySinkFeeder.hpp"
#include "FerrowaveCore/AirPlay/AirPlayTarget.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/VirtualTime.hpp"
#include "Support/AirPlay/FakeRAOPReceiver.hpp"
#include "Support/Logging/LogCapture.hpp"

namespace fw {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using State = AirPlaySinkFeeder::State;
using namespace std::chrono_literals;

constexpr Duration kTapBlock = std::chrono::microseconds(21333);  // 1024 frames at 48 kHz
// The audio a session starts with in hand: the share's cushion in whole packets.
constexpr double kCushion = 32 * 352 / 44100.0;
// The most a 1 kHz sine at half scale moves between two frames at 44.1 kHz.
const double kSlope = 0.5 * 32767 * 2 * std::numbers::pi * 1000 / 44100;

/// Feeders on virtual time against fake receivers on loopback: the test plays the engine's tap,
/// pushing a 1024-frame block per 21.3 ms of virtual time, and the speaker queues run as time advances.
/// The resolver finds a receiver while `listed` holds, as last announced in `announcement`.
class AirPlaySinkFeederTest : public ::testing::Test {
protected:
    std::unique_ptr<AirPlaySinkFeeder> makeFeeder(const std::string& uid, test::FakeRAOPReceiver* receiver) {
        auto feeder = std::make_unique<AirPlaySinkFeeder>(
            uid, 0, -20, 10, share, [this, receiver]() -> std::optional<AirPlaySinkFeeder::Endpoint> {
                if (!receiver || !listed) return std::nullopt;
                return AirPlaySinkFeeder::Endpoint{"127.0.0.1", receiver->port(), announcement};
            });
        feeder->setOnStateChange([this, uid](State state) { states[uid].push_back(state); });
        return feeder;
    }

    /// `seconds` of the tap into every feeder in blocks of `blockFrames`: a sine of peak `amplitude`
    /// (0 is silence).
    void play(std::initializer_list<AirPlaySinkFeeder*> feeders, double seconds, float amplitude,
              std::uint32_t blockFrames = 1024) {
        const Duration step = fromSeconds(blockFrames / 48000.0);
        for (double t = 0; t < seconds; t += toSeconds(step)) {
            push(feeders, blockFrames, amplitude);
            VirtualTime::advance(step);
        }
    }
    /// One block of the tap at once, without time passing, numbered by the share as the engine does.
    void push(std::initializer_list<AirPlaySinkFeeder*> feeders, std::uint32_t frames, float amplitude) {
        PCMBuffer block(AudioFormat::standard(48000, 2), frames);
        block.setFrameLength(frames);
        for (std::uint32_t i = 0; i < frames; ++i, ++tapFrame_) {
            const auto sample =
                amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * double(tapFrame_) / 48000));
            block.floatChannelData()[0][i] = block.floatChannelData()[1][i] = sample;
        }
        const std::int64_t at = share->advanceTap(frames, 48000, Clock::now());
        for (auto* feeder : feeders) feeder->push(block, at);
    }

    /// The left channel of every audio packet the receiver got, in order.
    static std::vector<std::int16_t> playedLeft(const test::FakeRAOPReceiver& receiver) {
        std::vector<std::int16_t> left;
        for (const auto& packet : receiver.audioPackets()) {
            const auto samples = test::FakeRAOPReceiver::samples(packet);
            for (std::size_t i = 0; i < samples.size(); i += 2) left.push_back(samples[i]);
        }
        return left;
    }
    /// The longest run of samples near zero after the first sound (the resampler's delay comes before
    /// it): a 1 kHz sine has none longer than a few.
    static std::size_t longestSilence(const std::vector<std::int16_t>& samples) {
        std::size_t longest = 0, run = 0;
        const auto first = std::find_if(samples.begin(), samples.end(), [](std::int16_t x) { return std::abs(x) >= 100; });
        for (std::size_t i = static_cast<std::size_t>(first - samples.begin()); i < samples.size(); ++i) {
            run = std::abs(samples[i]) < 100 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        return longest;
    }

    std::vector<std::string> airplayLog() const {
        std::vector<std::string> lines;
        for (const auto& entry : log.entries(FWLog::Category::airplay))
            if (entry.level != "debug") lines.push_back(entry.level + " " + entry.message);
        return lines;
    }

    std::shared_ptr<AirPlayClockShare> share = std::make_shared<AirPlayClockShare>(11025);
    std::atomic<bool> listed{true};
    std::atomic<std::uint64_t> announcement{1};
    std::map<std::string, std::vector<State>> states;
    test::LogCapture log;

private:
    std::int64_t tapFrame_ = 0;
};

TEST_F(AirPlaySinkFeederTest, AReceiverNotFoundIsUnreachableUntilARetry) {
    auto feeder = makeFeeder("airplay:AB12", nullptr);
    feeder->start();
    play({feeder.get()}, 0.5, 0.5f);
    EXPECT_THAT(states["airplay:AB12"], ElementsAre(State::connecting, State::unreachable));
    EXPECT_EQ(feeder->lastError(), "kein Host für airplay:AB12 — Gerät nicht in Bonjour");
    EXPECT_THAT(
        airplayLog(),
        ElementsAre("warn [airplay:AB12] unreachable: kein Host für airplay:AB12 — Gerät nicht in Bonjour"));

    play({feeder.get()}, 2, 0.5f);  // while the sound goes on, no further attempt
    EXPECT_EQ(states["airplay:AB12"].size(), 2u);
    feeder->rearm();
    play({feeder.get()}, 0.1, 0.5f);
    EXPECT_THAT(states["airplay:AB12"],
                ElementsAre(State::connecting, State::unreachable, State::connecting, State::unreachable));
    feeder->stop();
}

TEST_F(AirPlaySinkFeederTest, SoundConnectsStreamsOnTheClockAndSilenceTearsDown) {
    test::FakeRAOPReceiver receiver;
    auto feeder = makeFeeder("airplay:AB12", &receiver);
    feeder->start();
    play({feeder.get()}, 0.2, 0.0f);
    EXPECT_THAT(states["airplay:AB12"], IsEmpty());
    EXPECT_TRUE(receiver.requests().empty());

    play({feeder.get()}, 1.0, 0.5f);
    EXPECT_THAT(states["airplay:AB12"], ElementsAre(State::connecting, State::playing));
    EXPECT_EQ(share->users(), 1);
    EXPECT_THAT(airplayLog(),
                ElementsAre("info [airplay:AB12] Uhr geteilt: Einstieg bei Frame 0, Nutzer 1",
                            "info [airplay:AB12] spielt → 127.0.0.1:" + std::to_string(receiver.port()) +
                                ", Tap-Rate 48000.0 Hz → 44100 Hz"));
    EXPECT_THAT(receiver.methods(), ElementsAre("POST /auth-setup", "ANNOUNCE", "SETUP", "SET_PARAMETER",
                                                "POST /feedback", "RECORD", "SET_PARAMETER"));
    const auto volume = receiver.requests()[3].body;
    EXPECT_EQ(std::string(volume.begin(), volume.end()), "volume: -20.0");

    // The stream begins a cushion after the connect, then one packet per 352 frames of the clock.
    const double streamed = 1.0 - kCushion;
    // The receiver reads on its own thread: what it has is compared once every packet sent has arrived.
    const auto sent = static_cast<std::size_t>(feeder->source().stats().packetsPulled);
    EXPECT_NEAR(static_cast<double>(sent), streamed * 44100 / 352, 3);
    ASSERT_TRUE(receiver.waitForAudioPackets(sent));
    const auto packets = receiver.audioPackets();
    EXPECT_EQ(packets.size(), sent);
    EXPECT_EQ(test::FakeRAOPReceiver::be32(packets.front(), 4), 11025u);
    EXPECT_EQ(test::FakeRAOPReceiver::be32(packets.back(), 4), 11025u + 352 * (packets.size() - 1));
    EXPECT_EQ(feeder->state(), State::playing);
    EXPECT_EQ(feeder->source().stats().underruns, 0);
    // What the receiver decodes is the tap's tone at 44.1 kHz and at its level from the first packet on,
    // faded in rather than clicking in, and no packet is silence.
    const auto left = playedLeft(receiver);
    int crossings = 0, largest = 0, largestStep = 0;
    const std::size_t from = 2 * 352;
    for (std::size_t i = 0; i + 1 < left.size(); ++i) {
        largestStep = std::max(largestStep, std::abs(left[i + 1] - left[i]));
        if (i < from) continue;
        crossings += (left[i] < 0) != (left[i + 1] < 0);
        largest = std::max(largest, std::abs(int{left[i]}));
    }
    EXPECT_NEAR(crossings / 2.0 / (double(left.size() - from) / 44100), 1000, 10);
    EXPECT_NEAR(largest, 0.5 * 32767, 200);
    EXPECT_LT(longestSilence(left), 8u);
    // No gap and no jump: the sine never moves further between two samples than its slope allows.
    EXPECT_LT(largestStep, 1.1 * kSlope);

    // A volume change goes out before the next packet.
    feeder->setVolume(-7);
    play({feeder.get()}, 0.05, 0.5f);
    const auto requests = receiver.requests();
    EXPECT_EQ(requests.back().method, "SET_PARAMETER");
    EXPECT_EQ(std::string(requests.back().body.begin(), requests.back().body.end()), "volume: -7.0");

    log.clear();
    play({feeder.get()}, 9.9, 0.0f);
    EXPECT_EQ(feeder->state(), State::playing);
    play({feeder.get()}, 0.2, 0.0f);
    EXPECT_EQ(feeder->state(), State::waitingForSound);
    EXPECT_THAT(airplayLog(), ElementsAre("info [airplay:AB12] 10 s Stille → TEARDOWN"));
    ASSERT_TRUE(receiver.waitFor([&] { return receiver.requests().back().method == "TEARDOWN"; }));
    EXPECT_EQ(share->users(), 0);

    play({feeder.get()}, 0.1, 0.5f);  // sound again: a new session
    EXPECT_THAT(states["airplay:AB12"], ElementsAre(State::connecting, State::playing, State::waitingForSound,
                                                    State::connecting, State::playing));
    feeder->stop();
}

// A failed connect leaves no session and no clock behind: a receiver that answers 453 is busy, any other
// refusal (a closed connection too) unreachable, each with its text, and the sound going on does not try
// again while the receiver stays listed as it was.
TEST_F(AirPlaySinkFeederTest, AFailedConnectIsBusyOrUnreachableAndReleasesTheClock) {
    using Reply = test::FakeRAOPReceiver::Reply;
    const struct {
        const char* method;
        Reply reply;
        State state;
        const char* error;
    } cases[] = {
        {"ANNOUNCE", {.code = 403}, State::unreachable, "ANNOUNCE → RTSP 403"},
        {"ANNOUNCE", {.code = 453}, State::busy, "ANNOUNCE → RTSP 453"},
        {"SETUP", {.close = true}, State::unreachable, "Empfänger hat die Verbindung geschlossen"},
        // After the clock was joined.
        {"RECORD", {.code = 500}, State::unreachable, "RECORD → RTSP 500"},
    };
    for (const auto& c : cases) {
        test::FakeRAOPReceiver receiver;
        receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
            if (request.method == c.method) return c.reply;
            return std::nullopt;
        });
        const std::string uid = c.error;
        auto feeder = makeFeeder(uid, &receiver);
        feeder->start();
        play({feeder.get()}, 0.5, 0.5f);
        EXPECT_THAT(states[uid], ElementsAre(State::connecting, c.state)) << c.error;
        EXPECT_EQ(feeder->lastError(), c.error);
        EXPECT_EQ(share->users(), 0) << c.error;
        EXPECT_EQ(feeder->source().bufferedFrames(), 0) << c.error;
        play({feeder.get()}, 1, 0.5f);
        EXPECT_EQ(states[uid].size(), 2u) << c.error;
        feeder->stop();
    }
}

// Held by another sender, the receiver is left alone while the sound goes on; once 10 s have passed
// without sound, the next sound tries it again by itself, and it plays if the other sender has gone.
TEST_F(AirPlaySinkFeederTest, ABusyReceiverIsTriedAgainByTheFirstSoundAfterTenSecondsOfSilence) {
    using Reply = test::FakeRAOPReceiver::Reply;
    test::FakeRAOPReceiver receiver;
    std::atomic<bool> held{true};
    receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
        if (request.method == "ANNOUNCE" && held) return Reply{.code = 453};
        return std::nullopt;
    });
    auto feeder = makeFeeder("airplay:AB12", &receiver);
    feeder->start();
    play({feeder.get()}, 0.5, 0.5f);
    ASSERT_EQ(feeder->state(), State::busy);
    held = false;
    play({feeder.get()}, 3, 0.5f);
    EXPECT_EQ(feeder->state(), State::busy);
    play({feeder.get()}, 9.5, 0);
    play({feeder.get()}, 0.3, 0.5f);
    EXPECT_EQ(feeder->state(), State::busy) << "a pause shorter than 10 s";
    play({feeder.get()}, 10.2, 0);
    EXPECT_EQ(feeder->state(), State::busy) << "silence alone connects nothing";
    play({feeder.get()}, 0.3, 0.5f);
    EXPECT_EQ(feeder->state(), State::playing);
    EXPECT_THAT(states["airplay:AB12"],
                ElementsAre(State::connecting, State::busy, State::connecting, State::playing));
    feeder->stop();
}

TEST_F(AirPlaySinkFeederTest, OnlyAPeakAboveTheThresholdIsSound) {
    auto feeder = makeFeeder("airplay:AB12", nullptr);
    EXPECT_EQ(feeder->secondsSinceSound(), std::nullopt);
    feeder->start();
    play({feeder.get()}, 1, 0.0001f);
    EXPECT_EQ(feeder->secondsSinceSound(), std::nullopt);
    EXPECT_THAT(states["airplay:AB12"], IsEmpty());
    EXPECT_NEAR(feeder->lastPeak(), 0.0001f, 1e-6f);
    play({feeder.get()}, 0.1, 0.00011f);
    EXPECT_NEAR(feeder->secondsSinceSound().value_or(-1), toSeconds(kTapBlock), 1e-6);
    EXPECT_THAT(states["airplay:AB12"], ElementsAre(State::connecting, State::unreachable));
    feeder->stop();
}

// A receiver that ends mid-stream is unreachable, not busy; while it stays listed as before the sound
// going on does not try again, but once the resolver has lost it and finds it again (it restarted, or
// was switched on only now) the next pass connects.
TEST_F(AirPlaySinkFeederTest, AReceiverThatEndsIsUnreachableUntilItIsListedAgain) {
    test::FakeRAOPReceiver receiver;
    auto feeder = makeFeeder("airplay:AB12", &receiver);
    feeder->start();
    play({feeder.get()}, 0.3, 0.5f);
    ASSERT_EQ(feeder->state(), State::playing);
    receiver.closeConnection();
    // The close reaches the speaker with the read after its next packet.
    for (int i = 0; i < 100 && feeder->state() != State::unreachable; ++i) play({feeder.get()}, 0.02, 0.5f);
    ASSERT_EQ(feeder->state(), State::unreachable);
    EXPECT_EQ(feeder->lastError(), "Empfänger hat die Verbindung geschlossen");
    EXPECT_EQ(share->users(), 0);

    play({feeder.get()}, 2, 0.5f);  // still listed at the same address: no new attempt
    EXPECT_EQ(feeder->state(), State::unreachable);
    listed = false;
    play({feeder.get()}, 0.5, 0.5f);
    EXPECT_EQ(feeder->state(), State::unreachable);
    listed = true;
    play({feeder.get()}, 0.2, 0.5f);
    EXPECT_EQ(feeder->state(), State::playing);
    EXPECT_THAT(log.messages(FWLog::Category::airplay), Contains("[airplay:AB12] neuer Versuch — wieder im Netz"));
    EXPECT_THAT(states["airplay:AB12"], ElementsAre(State::connecting, State::playing, State::unreachable,
                                                    State::connecting, State::playing));
    feeder->stop();

    // Not listed yet when the sound starts (the network has not answered): connected once it is.
    listed = false;
    states.clear();
    auto late = makeFeeder("airplay:CD34", &receiver);
    late->start();
    play({late.get()}, 1, 0.5f);
    EXPECT_THAT(states["airplay:CD34"], ElementsAre(State::connecting, State::unreachable));
    listed = true;
    play({late.get()}, 0.2, 0.5f);
    EXPECT_THAT(states["airplay:CD34"],
                ElementsAre(State::connecting, State::unreachable, State::connecting, State::playing));
    late->stop();
}

// A receiver restarted in a moment is never seen missing from the list. Announced anew, it is tried again
// at once; announced as before, after 3 s, then after twice as long each time while it refuses — and it
// plays as soon as it answers. A receiver that plays is not disturbed by an announcement, and a busy one
// (another sender's) is not tried again while the sound goes on.
TEST_F(AirPlaySinkFeederTest, AReceiverRestartedWithoutAGapInTheListIsTriedAgainAndPlays) {
    using Reply = test::FakeRAOPReceiver::Reply;
    test::FakeRAOPReceiver receiver;
    std::atomic<int> refusing{0};  // 0: answers; 403 or 453: refuses the ANNOUNCE so
    receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
        if (request.method == "ANNOUNCE" && refusing != 0) return Reply{.code = refusing};
        return std::nullopt;
    });
    const auto announces = [&] {
        const auto methods = receiver.methods();
        return std::count(methods.begin(), methods.end(), "ANNOUNCE");
    };
    auto feeder = makeFeeder("airplay:AB12", &receiver);
    feeder->start();
    play({feeder.get()}, 0.3, 0.5f);
    ASSERT_EQ(feeder->state(), State::playing);
    ++announcement;
    play({feeder.get()}, 0.5, 0.5f);
    EXPECT_EQ(announces(), 1) << "a playing receiver was connected again";

    const auto restart = [&] {
        receiver.closeConnection();
        for (int i = 0; i < 100 && feeder->state() != State::unreachable; ++i) play({feeder.get()}, 0.02, 0.5f);
        ASSERT_EQ(feeder->state(), State::unreachable);
    };
    restart();
    ++announcement;
    play({feeder.get()}, 0.3, 0.5f);
    EXPECT_EQ(feeder->state(), State::playing) << "not tried again when announced anew";
    EXPECT_THAT(log.messages(FWLog::Category::airplay), Contains("[airplay:AB12] neuer Versuch — neu angekündigt"));

    // Its announcement already seen: the first retry 3 s after it failed, the next 6 s after that.
    refusing = 403;
    restart();
    const auto failedAt = announces();
    play({feeder.get()}, 2.8, 0.5f);
    EXPECT_EQ(announces(), failedAt);
    play({feeder.get()}, 0.4, 0.5f);
    EXPECT_EQ(announces(), failedAt + 1);
    play({feeder.get()}, 5.6, 0.5f);
    EXPECT_EQ(announces(), failedAt + 1);
    refusing = 0;
    play({feeder.get()}, 0.6, 0.5f);
    EXPECT_EQ(announces(), failedAt + 2);
    EXPECT_EQ(feeder->state(), State::playing);

    refusing = 453;
    restart();
    ++announcement;
    play({feeder.get()}, 0.3, 0.5f);
    ASSERT_EQ(feeder->state(), State::busy);
    const auto busyAt = announces();
    play({feeder.get()}, 8, 0.5f);
    EXPECT_EQ(announces(), busyAt) << "a busy receiver was tried again while the sound went on";
    feeder->stop();
}

// A receiver that stays listed and refuses is tried again after 3 s, then after twice as long each time up
// to a minute, where the wait stays; once it has played, the next failure waits 3 s again. The log says
// which wait brought each attempt.
TEST_F(AirPlaySinkFeederTest, TheRetryWaitDoublesUpToAMinuteAndIsThreeSecondsAgainAfterASuccess) {
    using Reply = test::FakeRAOPReceiver::Reply;
    test::FakeRAOPReceiver receiver;
    std::atomic<bool> refusing{false};
    receiver.setScript([&](const RTSPRequest& request) -> std::optional<Reply> {
        if (request.method == "ANNOUNCE" && refusing) return Reply{.code = 403};
        return std::nullopt;
    });
    const auto announces = [&] {
        const auto methods = receiver.methods();
        return std::count(methods.begin(), methods.end(), "ANNOUNCE");
    };
    auto feeder = makeFeeder("airplay:AB12", &receiver);
    const auto fail = [&] {
        receiver.closeConnection();
        for (int i = 0; i < 100 && feeder->state() != State::unreachable; ++i) play({feeder.get()}, 0.02, 0.5f);
        ASSERT_EQ(feeder->state(), State::unreachable);
    };
    // The seconds of sound until the next attempt, in steps of one tap block (at most 70 s).
    const auto untilNextAttempt = [&] {
        const auto before = announces();
        double waited = 0;
        while (announces() == before && waited < 70) {
            play({feeder.get()}, 0.01, 0.5f);
            waited += 1024 / 48000.0;
        }
        return waited;
    };
    const auto retries = [&] {
        std::vector<std::string> lines;
        for (const auto& message : log.messages(FWLog::Category::airplay))
            if (message.find("neuer Versuch") != std::string::npos) lines.push_back(message);
        return lines;
    };

    feeder->start();
    play({feeder.get()}, 0.3, 0.5f);
    ASSERT_EQ(feeder->state(), State::playing);
    refusing = true;
    fail();
    // Each attempt comes its wait after the last failed, within the resolver's look (0.1 s) and the block
    // in which the failure was seen.
    constexpr double kBlock = 1024 / 48000.0;
    for (const double wait : {3, 6, 12, 24, 48, 60, 60}) {
        const double waited = untilNextAttempt();
        EXPECT_GE(waited, wait - kBlock) << "the wait of " << wait << " s";
        EXPECT_LE(waited, wait + 0.15) << "the wait of " << wait << " s";
        EXPECT_EQ(feeder->state(), State::unreachable);
    }
    EXPECT_THAT(retries(), ElementsAre("[airplay:AB12] neuer Versuch — Wiederholung fällig",
                                       "[airplay:AB12] neuer Versuch — Wiederholung fällig",
                                       "[airplay:AB12] neuer Versuch — Wiederholung fällig",
                                       "[airplay:AB12] neuer Versuch — Wiederholung fällig",
                                       "[airplay:AB12] neuer Versuch — Wiederholung fällig",
                                       "[airplay:AB12] neuer Versuch — Wiederholung fällig",
                                       "[airplay:AB12] neuer Versuch — Wiederholung fällig"));
    refusing = false;
    EXPECT_LE(untilNextAttempt(), 60.15);
    play({feeder.get()}, 0.3, 0.5f);
    ASSERT_EQ(feeder->state(), State::playing);

    refusing = true;
    fail();
    const double waited = untilNextAttempt();
    EXPECT_GE(waited, 3 - kBlock);
    EXPECT_LE(waited, 3.15);
    EXPECT_EQ(retries().back(), "[airplay:AB12] neuer Versuch — Wiederholung fällig");
    feeder->stop();
}

// A tap that falls behind and then delivers what it owes, or that never delivers a stretch of audio (an
// engine stalled, or the patch's next engine taking over), makes the packets wait rather than go out as
// silence, as long as the receiver can still play them: the cushion and the receiver's latency ride
// out more than half a second. The share then reads a little slower until the cushion is back.
TEST_F(AirPlaySinkFeederTest, PacketsWaitForLateAudioInsteadOfSendingSilence) {
    test::FakeRAOPReceiver receiver;
    auto feeder = makeFeeder("airplay:AB12", &receiver);
    feeder->start();
    play({feeder.get()}, 1, 0.5f);
    ASSERT_EQ(feeder->state(), State::playing);
    ASSERT_TRUE(receiver.waitForAudioPackets(80));
    EXPECT_NEAR(share->cushionNow().value_or(0), kCushion, 0.025);

    // 300 ms without a block, then the fourteen owed at once.
    VirtualTime::advance(std::chrono::milliseconds(300));
    for (int b = 0; b < 14; ++b) push({feeder.get()}, 1024, 0.5f);
    play({feeder.get()}, 1, 0.5f);
    EXPECT_NEAR(share->cushionNow().value_or(0), kCushion, 0.025);
    // 400 ms the tap never delivers.
    VirtualTime::advance(std::chrono::milliseconds(400));
    play({feeder.get()}, 3, 0.5f);
    EXPECT_LT(share->cushionNow().value_or(1), kCushion - 0.3);
    EXPECT_LT(share->rateCorrection(), 0);
    EXPECT_GE(share->rateCorrection(), -0.005);

    const std::size_t expected = static_cast<std::size_t>((5.7 - kCushion - 0.4) * 44100 / 352) - 4;
    ASSERT_TRUE(receiver.waitForAudioPackets(expected));
    EXPECT_EQ(feeder->source().stats().underruns, 0);
    const auto left = playedLeft(receiver);
    EXPECT_LT(longestSilence(left), 8u);
    int largestStep = 0;
    for (std::size_t i = 0; i + 1 < left.size(); ++i)
        largestStep = std::max(largestStep, std::abs(left[i + 1] - left[i]));
    EXPECT_LT(largestStep, 1.1 * kSlope);

    // The 0.4 s are made up at 0.5 % within a minute and a half: the cushion is back, and the ratio on
    // its way back to nominal.
    play({feeder.get()}, 90, 0.5f);
    EXPECT_NEAR(share->cushionNow().value_or(0), kCushion, 0.01);
    EXPECT_NEAR(share->rateCorrection(), 0, 0.0015);
    EXPECT_EQ(feeder->source().stats().underruns, 0);
    feeder->stop();
}

// Audio later than a receiver could play goes out as silence, and only while it is missing: once the tap
// delivers again the stream plays on from where the audio stopped instead of waiting for the cushion.
TEST_F(AirPlaySinkFeederTest, AudioTooLateToPlayIsSilenceOnlyUntilTheTapDeliversAgain) {
    test::FakeRAOPReceiver receiver;
    auto feeder = makeFeeder("airplay:AB12", &receiver);
    feeder->start();
    play({feeder.get()}, 1, 0.5f);
    ASSERT_TRUE(receiver.waitForAudioPackets(50));
    VirtualTime::advance(std::chrono::milliseconds(1500));
    play({feeder.get()}, 3, 0.5f);
    ASSERT_TRUE(receiver.waitForAudioPackets(static_cast<std::size_t>((5.5 - kCushion - 0.5) * 44100 / 352)));
    EXPECT_GT(feeder->source().stats().underruns, 0);
    const auto left = playedLeft(receiver);
    // Silent from the cushion's end to the wait's (0.4 s) and on until the next half second's look at
    // the tap, then sound to the end.
    EXPECT_GT(longestSilence(left), static_cast<std::size_t>(0.6 * 44100));
    EXPECT_LT(longestSilence(left), static_cast<std::size_t>(1.9 * 44100));
    const auto tail = std::vector<std::int16_t>(left.end() - 44100, left.end());
    EXPECT_LT(longestSilence(tail), 8u);
    int largestStep = 0;
    for (std::size_t i = 0; i + 1 < left.size(); ++i)
        largestStep = std::max(largestStep, std::abs(left[i + 1] - left[i]));
    EXPECT_LT(largestStep, 1.1 * kSlope);
    feeder->stop();
}

// Two receivers of one patch play the same audio in the same frame of the shared clock: the one that
// joins later, and both through a pause the tap makes up and one it never does.
TEST_F(AirPlaySinkFeederTest, ReceiversOfOnePatchPlayTheSameAudioInTheSameFrame) {
    test::FakeRAOPReceiver kitchen, bath;
    auto first = makeFeeder("airplay:K", &kitchen);
    auto second = makeFeeder("airplay:B", &bath);
    first->start();
    play({first.get(), second.get()}, 2, 0.5f);
    second->start();
    play({first.get(), second.get()}, 2, 0.5f);
    VirtualTime::advance(std::chrono::milliseconds(300));
    for (int b = 0; b < 14; ++b) push({first.get(), second.get()}, 1024, 0.5f);
    play({first.get(), second.get()}, 2, 0.5f);
    VirtualTime::advance(std::chrono::milliseconds(400));
    play({first.get(), second.get()}, 4, 0.5f);
    const auto sent = static_cast<std::size_t>(second->source().stats().packetsPulled);
    ASSERT_TRUE(bath.waitForAudioPackets(sent));
    ASSERT_TRUE(kitchen.waitForAudioPackets(static_cast<std::size_t>(first->source().stats().packetsPulled)));

    std::map<std::uint32_t, std::vector<std::int16_t>> kitchenFrames;
    for (const auto& packet : kitchen.audioPackets())
        kitchenFrames[test::FakeRAOPReceiver::be32(packet, 4)] = test::FakeRAOPReceiver::samples(packet);
    const auto packets = bath.audioPackets();
    ASSERT_GT(packets.size(), 600u);
    // After its first two packets, which fade in.
    for (std::size_t k = 2; k < packets.size(); ++k) {
        const auto found = kitchenFrames.find(test::FakeRAOPReceiver::be32(packets[k], 4));
        ASSERT_NE(found, kitchenFrames.end()) << k;
        ASSERT_EQ(found->second, test::FakeRAOPReceiver::samples(packets[k])) << k;
    }
    EXPECT_EQ(first->source().stats().underruns, 0);
    EXPECT_EQ(second->source().stats().underruns, 0);
    first->stop();
    second->stop();
}

TEST_F(AirPlaySinkFeederTest, ALaterReceiverJoinsTheFirstOnesClock) {
    test::FakeRAOPReceiver kitchen, bath;
    auto first = makeFeeder("airplay:K", &kitchen);
    auto second = makeFeeder("airplay:B", &bath);
    first->start();
    play({first.get()}, 10, 0.5f);
    second->start();
    play({first.get(), second.get()}, 0.3, 0.5f);
    EXPECT_EQ(share->users(), 2);
    // It starts at the packet of the shared clock that is due when it joins, about 10 s in, and sends it
    // a cushion later, as the first one did.
    std::uint32_t startFrame = 0;
    const std::string joined = "info [airplay:B] Uhr geteilt: Einstieg bei Frame ";
    for (const auto& line : airplayLog())
        if (line.starts_with(joined))
            startFrame = static_cast<std::uint32_t>(std::stoul(line.substr(joined.size())));
    EXPECT_THAT(airplayLog(), Contains(joined + std::to_string(startFrame) + ", Nutzer 2"));
    EXPECT_EQ(startFrame % 352, 0u);
    EXPECT_NEAR(startFrame, 441000, 2000);
    const auto record = bath.requests().at(5);
    ASSERT_EQ(record.method, "RECORD");
    EXPECT_THAT(record.headers.at("rtp-info"),
                ::testing::EndsWith(";rtptime=" + std::to_string(startFrame + 11025)));
    ASSERT_TRUE(bath.waitForAudioPackets(1));
    EXPECT_EQ(test::FakeRAOPReceiver::be32(bath.audioPackets().front(), 4), startFrame + 11025u);

    // The last one out drops the clock; stopping leaves the state as it was.
    first->stop();
    EXPECT_EQ(share->users(), 1);
    second->stop();
    EXPECT_EQ(share->users(), 0);
    EXPECT_EQ(second->state(), State::playing);
    ASSERT_TRUE(bath.waitFor([&] { return bath.requests().back().method == "TEARDOWN"; }));
    EXPECT_EQ(second->source().bufferedFrames(), 0);
}

TEST(AirPlayTarget, UidsAndVolumes) {
    EXPECT_EQ(AirPlayTarget::uid("AB12"), "airplay:AB12");
    EXPECT_EQ(AirPlayTarget::deviceID("airplay:AB12"), "AB12");
    EXPECT_EQ(AirPlayTarget::deviceID("airplay:"), std::nullopt);
    EXPECT_FALSE(AirPlayTarget::isUID("AirPlay:AB12"));
    const std::pair<float, double> volumes[] = {
        {0.5f, -15}, {0, -144}, {-1, -144}, {2, 0}, {1, 0}, {std::numeric_limits<float>::quiet_NaN(), -144}};
    for (const auto& [linear, dB] : volumes) EXPECT_DOUBLE_EQ(AirPlayTarget::volumeDB(linear), dB) << linear;
}

}  // namespace
}  // namespace fw
