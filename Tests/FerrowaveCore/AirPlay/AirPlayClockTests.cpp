// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include "FerrowaveCore/AirPlay/AirPlayClockShare.hpp"
#include "FerrowaveCore/AirPlay/NTP.hpp"
#include "Foundation/Clock.hpp"
#include "Foundation/VirtualTime.hpp"

namespace fw {
namespace {

// An unstarted clock has no time line to measure against, so even a moment an hour ahead maps to
// frame 0 and a frame's deadline is never reached. Once started, it is pure arithmetic on the
// given start pair.
TEST(AirPlayClock, ArithmeticOfOneTimeLine) {
    AirPlayClock clock;
    EXPECT_FALSE(clock.isStarted());
    EXPECT_EQ(clock.latencyFrames(), 66150u);
    EXPECT_EQ(clock.frameOffset(Clock::now() + std::chrono::hours(1)), 0u);
    EXPECT_EQ(clock.deadline(0), MonoTime::max());

    const MonoTime start = Clock::now();
    clock.start(0x1000'0000'0000'0000ull, start);
    clock.setLatencyFrames(11025);
    // RTP time is the frame plus the latency, cut to 32 bits: frame 2^32 - 1 plus 11025 wraps to
    // 11024. The NTP time and the deadline leave the latency out.
    EXPECT_EQ(clock.rtpTime(0), 11025u);
    EXPECT_EQ(clock.rtpTime(4294967296ull), clock.rtpTime(0));
    EXPECT_EQ(clock.rtpTime(4294967295ull), 11024u);
    // 22050 frames are half a second, which is 2^31 in the 32-bit fraction of an NTP time.
    EXPECT_EQ(clock.ntp(22050), 0x1000'0000'0000'0000ull + (1ull << 31));
    EXPECT_EQ(clock.deadline(44100), start + std::chrono::seconds(1));
    EXPECT_EQ(clock.frameOffset(start), 0u);
    EXPECT_EQ(clock.frameOffset(start - std::chrono::seconds(1)), 0u);
    // 441000 / 352 is 1252.8, and 1252 * 352 = 440704.
    EXPECT_EQ(clock.frameOffset(start + std::chrono::seconds(10)), 440704u);  // 441000 down to whole packets
}

TEST(AirPlayClockShare, LateJoinersStartAtThePacketDueNow) {
    AirPlayClockShare share(11025);
    const auto first = share.acquire(Clock::now());
    EXPECT_EQ(first.startFrame, 0u);
    EXPECT_EQ(share.users(), 1);
    EXPECT_EQ(first.clock->latencyFrames(), 11025u);
    // Exact equality holds because virtual time stands still until the test advances it.
    EXPECT_EQ(first.clock->startNTP(), NTP::now());
    EXPECT_EQ(first.clock->startTime(), Clock::now());

    const auto same = share.acquire(Clock::now());  // at the same instant
    EXPECT_EQ(same.clock, first.clock);
    EXPECT_EQ(same.startFrame, 0u);

    VirtualTime::advance(std::chrono::seconds(10));
    const auto late = share.acquire(Clock::now());
    EXPECT_EQ(late.clock, first.clock);
    EXPECT_EQ(late.startFrame, 440704u);
    EXPECT_EQ(late.users, 3);
    EXPECT_EQ(share.users(), 3);
}

TEST(AirPlayClockShare, TheLastOneOutDropsTheClock) {
    AirPlayClockShare share(11025);
    const auto first = share.acquire(Clock::now());
    share.release();
    // Were the count to go to -1 here, the acquire below would bring it to 0 instead of 1.
    share.release();  // one too many changes nothing
    EXPECT_EQ(share.users(), 0);

    VirtualTime::advance(std::chrono::seconds(5));
    const auto next = share.acquire(Clock::now());
    EXPECT_NE(next.clock, first.clock);
    // On the old time line, five seconds on would give 626 * 352 = 220352 instead.
    EXPECT_EQ(next.startFrame, 0u);
    EXPECT_EQ(next.clock->startTime(), Clock::now());
    EXPECT_EQ(share.users(), 1);
}

// An engine whose clock runs a little fast or slow against the machine's: the streams read at its pace,
// so that the audio in hand stays what it was, and the correction glides there within its bounds.
TEST(AirPlayClockShare, TheStreamsFollowTheEnginesClock) {
    for (const double drift : {0.002, -0.002}) {
        AirPlayClockShare share(11025);
        const double rate = 48000 * (1 + drift);
        // Kept across calls: a step brings about 384 frames, so a block of 1024 falls due only
        // every second or third step.
        double tapOwed = 0;
        const auto tap = [&](Duration span) {
            // Blocks arrive at the drifted pace but are declared as 48000 Hz, so the drift shows
            // only in their timing.
            for (tapOwed += toSeconds(span) * rate; tapOwed >= 1024; tapOwed -= 1024)
                share.advanceTap(1024, 48000, Clock::now());
        };
        const auto step = std::chrono::microseconds(7982);  // one packet
        for (int i = 0; i < 125; ++i) {
            VirtualTime::advance(step);
            tap(step);
        }
        const auto cushion = static_cast<std::uint64_t>(AirPlayClockShare::cushionSeconds * 44100);
        const auto acquired = share.acquire(Clock::now(), cushion);
        std::uint64_t frame = acquired.startFrame;
        double last = 0, fastest = 0;
        for (int second = 0; second < 120; ++second) {
            for (int i = 0; i < 125; ++i, frame += 352) {
                VirtualTime::advance(step);
                tap(step);
                share.plan(frame);
            }
            // Sampled once per 125 packets, about a second, so the difference from the last sample
            // is the glide per second.
            const double correction = share.rateCorrection();
            fastest = std::max(fastest, std::abs(correction - last));
            last = correction;
            ASSERT_LE(std::abs(correction), 0.005) << drift;
        }
        EXPECT_NEAR(share.cushionNow().value_or(0), AirPlayClockShare::cushionSeconds, 0.01) << drift;
        // An engine 0.2 % fast delivers 0.2 % more frames, so reading must speed up by as much to
        // hold the cushion level.
        EXPECT_NEAR(share.rateCorrection(), drift, 0.0003) << drift;
        EXPECT_LE(fastest, 0.00101) << drift;  // per second
    }
}

}  // namespace
}  // namespace fw
