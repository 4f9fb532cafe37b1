// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "CoreAudio/PCMBuffer.hpp"
#include "FerrowaveCore/AirPlay/AirPlayPacketSource.hpp"
#include "FerrowaveCore/AirPlay/AirPlaySilenceGate.hpp"
#include "Support/AllocationCounter.hpp"

namespace fw {
namespace {

/// A buffer of `frames` frames of `channels` channels at `rate`, channel c holding `fill(c, frame)`.
template <typename Fill>
PCMBuffer buffer(std::uint32_t channels, std::uint32_t frames, Fill fill, double rate = 48000) {
    PCMBuffer b(AudioFormat::standard(rate, channels), frames);
    b.setFrameLength(frames);
    for (std::uint32_t c = 0; c < channels; ++c)
        for (std::uint32_t i = 0; i < frames; ++i) b.floatChannelData()[c][i] = fill(c, i);
    return b;
}

PCMBuffer constant(std::uint32_t channels, std::uint32_t frames, float value) {
    return buffer(channels, frames, [value](std::uint32_t, std::uint32_t) { return value; });
}

/// A 1 kHz sine at 48 kHz on one channel, the tap's way: blocks of 1024 frames on one running phase.
class SineTap {
public:
    SineTap(float amplitude, std::uint32_t channels, std::uint32_t toneChannel)
        : amplitude_(amplitude), channels_(channels), toneChannel_(toneChannel) {}
    PCMBuffer next() {
        const std::int64_t start = frame_;
        frame_ += 1024;
        return buffer(channels_, 1024, [&](std::uint32_t c, std::uint32_t i) {
            if (c != toneChannel_) return 0.0f;
            return amplitude_ *
                   static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * double(start + i) / 48000));
        });
    }

private:
    float amplitude_;
    std::uint32_t channels_;
    std::uint32_t toneChannel_;
    std::int64_t frame_ = 0;
};

TEST(AirPlayPacketSource, StoresOnlyWhileCapturingAndOverwritesTheOldest) {
    AirPlayPacketSource source(0, 5.0 / 48000);  // a ring of 10 samples
    EXPECT_EQ(source.push(constant(2, 4, -0.25f)), 0.25f);
    EXPECT_EQ(source.bufferedFrames(), 0);
    EXPECT_EQ(source.stats().framesPushed, 4u);
    EXPECT_EQ(source.inputSampleRate(), 48000.0);

    source.beginCapture();
    source.push(constant(2, 4, 0.1f));
    source.push(constant(2, 3, 0.1f));
    EXPECT_EQ(source.bufferedFrames(), 5);
    EXPECT_EQ(source.stats().framesDropped, 2u);
    source.push(constant(2, 8, 0.1f));  // longer than the ring: its newest 5 frames stay
    EXPECT_EQ(source.bufferedFrames(), 5);
    EXPECT_EQ(source.stats().framesDropped, 2u + 8u);

    source.endCapture();
    EXPECT_EQ(source.bufferedFrames(), 0);
    source.push(constant(2, 4, 0.1f));
    EXPECT_EQ(source.bufferedFrames(), 0);
    EXPECT_EQ(source.stats().framesPushed, 4u + 4u + 3u + 8u + 4u);
}

TEST(AirPlayPacketSource, PicksItsPairAndReportsItsPeak) {
    const auto levels = [](std::uint32_t c, std::uint32_t) { return 0.1f * static_cast<float>(c + 1); };
    const struct {
        std::int64_t offset;
        std::uint32_t channels;
        float peak;
    } cases[] = {
        {0, 1, 0.1f},  // mono: both sides from channel 0
        {2, 4, 0.4f},  // channels 2 and 3
        {2, 3, 0.3f},  // the right side beyond the buffer reads its last channel
        {0, 4, 0.2f},
    };
    for (const auto& c : cases) {
        AirPlayPacketSource source(c.offset, 1);
        EXPECT_FLOAT_EQ(source.push(buffer(c.channels, 16, levels)), c.peak) << c.offset << "/" << c.channels;
    }
    AirPlayPacketSource source(0, 1);
    EXPECT_EQ(source.push(constant(2, 0, 1.0f)), 0.0f);
    EXPECT_EQ(source.stats().framesPushed, 0u);
}

TEST(AirPlayPacketSource, APacketBeforeAnyInputIsSilence) {
    AirPlayPacketSource source(0, 4);
    const auto packet = source.nextPacket();
    EXPECT_TRUE(std::all_of(packet.begin(), packet.end(), [](std::int16_t s) { return s == 0; }));
    EXPECT_EQ(source.stats(), (AirPlayPacketSource::Stats{.packetsPulled = 1, .underruns = 1}));
}

TEST(AirPlayPacketSource, ResamplesTheToneWithoutGapsAcrossPacketsAndCaptures) {
    AirPlayPacketSource source(2, 4);
    SineTap tap(0.5f, 4, 2);
    EXPECT_FALSE(source.packetReady());
    std::vector<std::int16_t> left, right;
    double owed = 0;
    // Packets as their time comes, the tap's pace against theirs being 1024 frames at 48 kHz per 940.8
    // frames at 44.1 kHz; a packet whose input is not in hand yet waits for the next block.
    const auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            source.push(tap.next());
            for (owed += 1024 * 44100.0 / 48000; owed >= 352 && source.packetReady(); owed -= 352) {
                const auto packet = source.nextPacket();
                for (std::size_t i = 0; i < packet.size(); i += 2) {
                    left.push_back(packet[i]);
                    right.push_back(packet[i + 1]);
                }
            }
        }
    };
    source.beginCapture();
    source.push(tap.next());
    EXPECT_TRUE(source.packetReady());
    run(200);
    EXPECT_EQ(source.stats().underruns, 0) << "a packet made only when ready never runs short";
    EXPECT_LT(owed, 3 * 352) << "and the packets keep the tap's pace";

    // The second half is a steady 1 kHz sine at the pushed level on the left, silence on the right.
    const std::size_t from = left.size() / 2;
    double sum = 0;
    int crossings = 0, largestStep = 0;
    for (std::size_t i = from; i + 1 < left.size(); ++i) {
        sum += double(left[i]) * left[i];
        crossings += (left[i] < 0) != (left[i + 1] < 0);
        largestStep = std::max(largestStep, std::abs(left[i + 1] - left[i]));
        EXPECT_EQ(right[i], 0) << i;
    }
    const double seconds = double(left.size() - from) / 44100;
    EXPECT_NEAR(crossings / 2.0 / seconds, 1000, 2);
    EXPECT_NEAR(std::sqrt(sum / double(left.size() - from)), 0.5 * 32767 / std::numbers::sqrt2, 30);
    EXPECT_LT(largestStep, 1.1 * 0.5 * 32767 * 2 * std::numbers::pi * 1000 / 44100);

    // A new capture picks up where the resampler left off.
    source.endCapture();
    source.beginCapture();
    left.clear();
    owed = 0;
    run(50);
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](std::int16_t s) { return std::abs(s) > 10000; }));
}

TEST(AirPlayPacketSource, TheTapAndThePacketsAllocateNothing) {
    if (!test::AllocationCounter::supported()) GTEST_SKIP() << "the allocator is replaced in this build";
    AirPlayPacketSource source(0, 4);
    SineTap tap(0.5f, 2, 0);
    std::vector<PCMBuffer> blocks;
    for (int b = 0; b < 20; ++b) blocks.push_back(tap.next());
    source.beginCapture();
    source.push(blocks[0]);
    source.nextPacket();  // makes the resampler
    std::size_t pushes = 0, packets = 0;
    for (int b = 1; b < 20; ++b) {
        {
            test::AllocationCounter counter;
            source.push(blocks[static_cast<std::size_t>(b)]);
            pushes += counter.count();
        }
        test::AllocationCounter counter;
        source.nextPacket();
        source.nextPacket();
        packets += counter.count();
    }
    EXPECT_EQ(pushes, 0u);
    EXPECT_EQ(packets, 0u);
}

TEST(AirPlayPacketSource, DiscardThrowsAwayWholePacketsWhileInputIsStored) {
    AirPlayPacketSource source(0, 4);
    SineTap tap(0.5f, 2, 0);
    source.beginCapture();
    for (int b = 0; b < 4; ++b) source.push(tap.next());
    source.nextPacket();
    const auto before = source.stats().packetsPulled;
    const auto buffered = source.bufferedFrames();
    source.discard(351);
    EXPECT_EQ(source.bufferedFrames(), buffered);
    source.discard(1000);
    EXPECT_LT(source.bufferedFrames(), buffered);
    EXPECT_EQ(source.stats().packetsPulled, before);  // two made, two taken back

    source.endCapture();
    source.discard(352 * 10);  // nothing stored: nothing made, the count still lowered (not below 0)
    EXPECT_EQ(source.stats().packetsPulled, before - 10 > 0 ? before - 10 : 0);
}

/// The tap's blocks numbered from 0 on, pushed into every source given.
struct NumberedTap {
    SineTap tap{0.5f, 2, 0};
    std::int64_t position = 0;
    void push(std::initializer_list<AirPlayPacketSource*> sources, int blocks = 1) {
        for (int b = 0; b < blocks; ++b, position += 1024) {
            const PCMBuffer block = tap.next();
            for (auto* source : sources) source->push(block, position);
        }
    }
};

constexpr double kNominalStep = 48000.0 / 44100;
// The most a 1 kHz sine at half scale moves between two frames at 44.1 kHz.
const double kSlope = 0.5 * 32767 * 2 * std::numbers::pi * 1000 / 44100;

std::vector<std::int16_t> leftOf(const AirPlayPacketSource::Packet& packet) {
    std::vector<std::int16_t> left;
    for (std::size_t i = 0; i < packet.size(); i += 2) left.push_back(packet[i]);
    return left;
}

int largestStep(const std::vector<std::int16_t>& samples) {
    int largest = 0;
    for (std::size_t i = 0; i + 1 < samples.size(); ++i)
        largest = std::max(largest, std::abs(samples[i + 1] - samples[i]));
    return largest;
}

/// The longest run of samples below 1 % of the tone's peak.
std::size_t longestQuiet(const std::vector<std::int16_t>& samples) {
    std::size_t longest = 0, run = 0;
    for (const std::int16_t x : samples) longest = std::max(longest, run = std::abs(x) < 164 ? run + 1 : 0);
    return longest;
}

// Receivers of one patch read the same plan: whenever each began to capture, they make the same frames
// of the same positions, also at a corrected ratio and across a jump.
TEST(AirPlayPacketSource, SourcesMakeTheSamePacketsOfOnePlanWheneverTheyBeganCapturing) {
    AirPlayPacketSource early(0, 4), late(0, 4);
    NumberedTap tap;
    early.beginCapture();
    tap.push({&early, &late}, 10);
    late.beginCapture();
    tap.push({&early, &late}, 10);
    const AirPlayPacketPlan plans[] = {
        {.position = 12000.25, .step = kNominalStep * 1.003},
        {.position = 13000, .step = kNominalStep * 0.997},
        {.position = 15000.5,
         .step = kNominalStep,
         .fadeDone = 352,
         .fadeFrames = 704,
         .fadingPosition = 11000,
         .fadingStep = kNominalStep},
    };
    for (const auto& plan : plans) {
        ASSERT_TRUE(early.holds(plan) && late.holds(plan)) << plan.position;
        EXPECT_EQ(early.packet(plan), late.packet(plan)) << plan.position;
    }
    EXPECT_FALSE(early.holds({.position = 20480 - 300, .step = kNominalStep}));  // beyond what came
}

// Input that has not come when its packet must leave: the packet plays what there is, fades it out and
// pads it with silence, and the audio after it fades in. A jump cross-fades, and the join of two
// engines' audio dips for a few milliseconds: none of it clicks.
TEST(AirPlayPacketSource, ShortInputJumpsAndJoinsFadeInsteadOfClicking) {
    AirPlayPacketSource source(0, 4);
    NumberedTap tap;
    source.beginCapture();
    tap.push({&source}, 4);
    std::vector<std::int16_t> played;
    double position = 1300;
    const auto play = [&](AirPlayPacketPlan plan) {
        const auto left = leftOf(source.packet(plan));
        played.insert(played.end(), left.begin(), left.end());
    };
    const auto next = [&] {
        play({.position = position, .step = kNominalStep});
        position += 352 * kNominalStep;
    };
    while (position < 4000) next();  // the last one runs past frame 4096
    EXPECT_EQ(source.stats().underruns, 1);
    const std::size_t shortAt = played.size() - 352;
    tap.push({&source}, 4);
    for (int k = 0; k < 4; ++k) next();
    EXPECT_EQ(source.stats().underruns, 1);
    EXPECT_LT(largestStep(played), 1.1 * kSlope);
    EXPECT_GT(longestQuiet(played), 250u);  // the padded silence
    EXPECT_LT(longestQuiet({played.begin(), played.begin() + static_cast<std::ptrdiff_t>(shortAt)}), 8u);

    // A jump of half a period, faded over its two packets.
    played.clear();
    const AirPlayPacketPlan jumped{.position = position + 24,
                                   .step = kNominalStep,
                                   .fadeFrames = 704,
                                   .fadingPosition = position,
                                   .fadingStep = kNominalStep};
    play(jumped);
    play({.position = jumped.position + 352 * kNominalStep,
          .step = kNominalStep,
          .fadeDone = 352,
          .fadeFrames = 704,
          .fadingPosition = position + 352 * kNominalStep,
          .fadingStep = kNominalStep});
    EXPECT_LT(largestStep(played), 1.5 * kSlope);
    EXPECT_LT(longestQuiet(played), 32u);

    // The next engine's audio starts a quarter period on: its join dips, never jumps.
    source.markSplice();
    tap.tap.next();
    tap.push({&source}, 2);
    played.clear();
    for (position = 7500; position < 9500; position += 352 * kNominalStep)
        play({.position = position, .step = kNominalStep});
    EXPECT_LT(largestStep(played), 1.5 * kSlope);
    EXPECT_LT(longestQuiet(played), 32u);
    EXPECT_EQ(source.stats().underruns, 1);
}

TEST(AirPlaySilenceGate, ReportsSoundStartingAndSilenceLastingTheTimeout) {
    const MonoTime now = MonoTime() + std::chrono::hours(1);
    AirPlaySilenceGate gate{10, true};
    using Event = AirPlaySilenceGate::Event;
    EXPECT_EQ(gate.feed(now - fromSeconds(9.9), now), Event::soundStarted);
    EXPECT_FALSE(gate.isArmed);
    EXPECT_EQ(gate.feed(now - fromSeconds(9.9), now), std::nullopt);
    EXPECT_EQ(gate.feed(now - fromSeconds(10.0), now), Event::silenceTimeout);
    EXPECT_EQ(gate.feed(now - fromSeconds(10.0), now), std::nullopt);
    EXPECT_EQ(gate.feed(std::nullopt, now), std::nullopt);
    EXPECT_TRUE(gate.isArmed);
}

}  // namespace
}  // namespace fw
