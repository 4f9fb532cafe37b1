// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CEchoCanceller/EchoCancellerC.h"
#include "FerrowaveCore/Engine/EchoBlockProcessor.hpp"
#include "FerrowaveCore/Engine/EchoCanceller.hpp"

namespace fw {
namespace {

// Tests echo cancellation at three levels: the C interface, which works on frames of exactly 10
// ms; EchoCanceller, checked for creation and frame size; and EchoBlockProcessor, which takes
// blocks of varying length, gathers them into frames and returns the result in place, one frame
// late. The signals are generated noise and tones, so output can be compared sample by sample or
// measured as power and tone amplitude. A NaN planted in the microphone signal also serves as a
// marker, because a frame that comes out non-finite is handed back unchanged and counted.
constexpr int kRate = 48000;
constexpr int kFrame = 480;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> noise(size_t frames, unsigned seed, float deviation = 0.1f) {
    // A fixed seed makes the signal repeat from run to run, and different seeds give left and
    // right references that are not copies of each other.
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, deviation);
    std::vector<float> x(frames);
    for (float& v : x) v = gauss(random);
    return x;
}

std::vector<float> tone(size_t frames, double hz, double amplitude, int rate = kRate) {
    std::vector<float> x(frames);
    for (size_t i = 0; i < frames; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
    // The product starts with a double, so `i / rate` is never an integer division.
    return x;
}

// Compares representations instead of values, because a NaN is not equal to itself and == would
// fail on a frame that was restored correctly.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(EchoCancellerInterface, AnswersItsArgumentTable) {
    struct Create {
        int32_t rate, channels, frameSize;  // frame size 0: creation refused
    };
    for (Create c :
         {Create{16000, 1, 160}, Create{32000, 2, 320}, Create{48000, 1, 480}, Create{48000, 2, 480},
          Create{44100, 2, 0}, Create{8000, 1, 0}, Create{48000, 3, 0}, Create{48000, 0, 0}}) {
        fw_aec3* handle = fw_aec3_create(c.rate, c.channels);
        // For the refused formats the handle is null here, and the frame size of a null handle is
        // 0, so one table covers both outcomes.
        EXPECT_EQ(fw_aec3_frame_size(handle), c.frameSize) << c.rate << " Hz, " << c.channels << " channels";
        EXPECT_EQ(handle != nullptr, c.frameSize != 0);
        // Also runs on the null handles of the refused formats, which destroy has to accept.
        fw_aec3_destroy(handle);
    }
    EXPECT_EQ(fw_aec3_frame_size(nullptr), 0);
    EXPECT_EQ(fw_aec3_rejected_frames(nullptr), 0u);
    EXPECT_EQ(fw_aec3_echo_path_delay_ms(nullptr), -1);
    fw_aec3_destroy(nullptr);

    fw_aec3* handle = fw_aec3_create(kRate, 2);
    ASSERT_NE(handle, nullptr);
    std::vector<float> left(kFrame), right(kFrame), mic(kFrame);
    const float* reference[2] = {left.data(), right.data()};
    // The handle is stereo, so a null pointer for one of its channels is an argument error, just
    // like a null reference array.
    const float* halfReference[2] = {left.data(), nullptr};
    EXPECT_EQ(fw_aec3_process(nullptr, reference, mic.data()), -1);
    EXPECT_EQ(fw_aec3_process(handle, nullptr, mic.data()), -1);
    EXPECT_EQ(fw_aec3_process(handle, reference, nullptr), -1);
    EXPECT_EQ(fw_aec3_process(handle, halfReference, mic.data()), -1);
    EXPECT_EQ(fw_aec3_process(handle, reference, mic.data()), FW_AEC3_OK);
    EXPECT_EQ(fw_aec3_rejected_frames(handle), 0u) << "argument errors are not frames";
    EXPECT_EQ(fw_aec3_echo_path_delay_ms(handle), -1) << "no echo path found in silence";
    fw_aec3_destroy(handle);

    EXPECT_EQ(EchoCanceller::create(44100, 2), nullptr);
    EXPECT_EQ(EchoBlockProcessor::create(44100, 8192), nullptr);
    // A negative capacity is refused even though the rate is supported.
    EXPECT_EQ(EchoBlockProcessor::create(kRate, -1), nullptr);
    auto canceller = EchoCanceller::create(32000, 1);
    ASSERT_NE(canceller, nullptr);
    EXPECT_EQ(canceller->frameSize(), 320);
}

TEST(EchoCancellerInterface, FrameThatComesOutNonFiniteIsRestoredCountedAndTheCancellerRecovers) {
    fw_aec3* handle = fw_aec3_create(kRate, 1);
    ASSERT_NE(handle, nullptr);
    const auto reference = noise(kFrame, 1);
    const float* channels[1] = {reference.data()};

    auto frame = tone(kFrame, 300.0, 0.3);
    // One bad sample is enough to make the whole frame count as not finite, so all 480 samples
    // must come back as they went in.
    frame[17] = kNaN;
    const auto original = frame;
    EXPECT_EQ(fw_aec3_process(handle, channels, frame.data()), FW_AEC3_NOT_FINITE);
    for (int i = 0; i < kFrame; ++i) ASSERT_TRUE(sameBits(frame[i], original[i])) << "at " << i;
    EXPECT_EQ(fw_aec3_rejected_frames(handle), 1u);

    // The module's band-splitting filter may carry the NaN into one more frame; after that it cleans again.
    for (int k = 0; k < 20; ++k) {
        auto next = tone(kFrame, 300.0, 0.3);
        const int32_t result = fw_aec3_process(handle, channels, next.data());
        // The first two results are left open because the filter may still hold the NaN; from the
        // third frame on, each must succeed.
        if (k >= 2) {
            EXPECT_EQ(result, FW_AEC3_OK) << "frame " << k;
        }
        // Holds for a rejected frame too: it gets its input back, and these inputs are finite.
        for (float v : next) ASSERT_TRUE(std::isfinite(v)) << "frame " << k;
    }
    // The spoiled frame itself plus at most the two whose results the loop leaves open.
    EXPECT_LE(fw_aec3_rejected_frames(handle), 3u);
    fw_aec3_destroy(handle);
}

TEST(EchoCancellerInterface, OutputStaysFiniteAt16kHzDuringDoubleTalk) {
    // webrtc-audio-processing 0.3 diverges to NaN at 16 kHz when echo and near-end speech overlap.
    constexpr int rate = 16000, frame = 160;
    fw_aec3* handle = fw_aec3_create(rate, 2);
    ASSERT_NE(handle, nullptr);
    // Six seconds of signal, with the echo rate / 50 = 320 samples late, which is 20 ms.
    const size_t frames = 6 * rate, delay = rate / 50;
    const auto reference = noise(frames + delay, 2);
    auto mic = tone(frames, 440.0, 0.01, rate);
    // The echo at half the reference level lies over a quiet continuous tone, so both sound
    // together from the 20 ms mark to the end.
    for (size_t i = delay; i < frames; ++i) mic[i] += 0.5f * reference[i - delay];
    for (size_t at = 0; at + frame <= frames; at += frame) {
        const float* channels[2] = {&reference[at], &reference[at]};
        fw_aec3_process(handle, channels, &mic[at]);
        for (int i = 0; i < frame; ++i) ASSERT_TRUE(std::isfinite(mic[at + i])) << "sample " << at + i;
    }
    fw_aec3_destroy(handle);
}

// Runs a whole signal through a fresh processor in blocks of `block` samples.
std::vector<float> runBlocks(int block, const std::vector<float>& mic, const std::vector<float>& left,
                             const std::vector<float>& right) {
    // The capacity matches the largest block size the tests pass in. A larger block would be
    // refused and fail the check in the loop.
    auto processor = EchoBlockProcessor::create(kRate, 8192);
    std::vector<float> out = mic;
    for (size_t at = 0; at < out.size(); at += block) {
        // The last block may be shorter: 24000 samples in blocks of 512 end with one of 448.
        const int count = static_cast<int>(std::min<size_t>(block, out.size() - at));
        EXPECT_TRUE(processor->process(&out[at], &left[at], &right[at], count));
    }
    return out;
}

TEST(EchoBlockProcessor, EveryBlockSizeGivesTheSameOutputOneFrameLate) {
    const size_t frames = 24000;
    const auto left = noise(frames, 3), right = noise(frames, 4);
    auto mic = tone(frames, 300.0, 0.3);
    // Adds the left reference 960 samples, or 20 ms, late, so the canceller has an echo to work on
    // and the comparison covers more than a plain delay.
    for (size_t i = 960; i < frames; ++i) mic[i] += 0.3f * left[i - 960];
    const auto framed = runBlocks(kFrame, mic, left, right);
    for (int i = 0; i < kFrame; ++i) ASSERT_EQ(framed[i], 0.0f) << "latency frame at " << i;

    // Covers single samples, sizes just below and above the 480-sample frame, and the full
    // capacity. How the samples are cut into calls must not change a single one of them.
    for (int block : {1, 100, 479, 481, 512, 4096, 8192}) {
        const auto out = runBlocks(block, mic, left, right);
        for (size_t i = 0; i < frames; ++i) ASSERT_EQ(out[i], framed[i]) << "block " << block << " at " << i;
    }
}

// A NaN makes the canceller hand its frame back untouched and count it, which shows when a frame is
// processed and where its samples come out.
TEST(EchoBlockProcessor, FirstFrameRunsOnceFrameSizeSamplesWaitAndComesOutOneFrameLater) {
    struct Case {
        int block;
        int callThatRuns;  // 1-based
    };
    // A block of 512 already holds a frame in the first call. Blocks of 100 have 400 samples
    // waiting after four calls and reach 500 in the fifth.
    for (Case c : {Case{512, 1}, Case{100, 5}}) {
        auto processor = EchoBlockProcessor::create(kRate, 8192);
        auto mic = tone(2048, 300.0, 0.3);
        mic[0] = kNaN;
        const auto original = mic;
        for (int call = 1; call * c.block <= 2048; ++call) {
            // No reference is given, which counts as silence; it does not matter here, as the NaN
            // gets the frame rejected anyway.
            processor->process(&mic[(call - 1) * c.block], nullptr, nullptr, c.block);
            EXPECT_EQ(processor->rejectedFrames(), call < c.callThatRuns ? 0u : 1u)
                << "block " << c.block << ", call " << call;
            if (call == c.callThatRuns) break;
        }
        // What has come out so far: frameSize zeros, then the first frame as it went in.
        const int outSoFar = c.callThatRuns * c.block;
        for (int i = 0; i < kFrame; ++i) ASSERT_EQ(mic[i], 0.0f) << "block " << c.block << " at " << i;
        for (int i = kFrame; i < outSoFar; ++i) {
            ASSERT_TRUE(sameBits(mic[i], original[i - kFrame])) << "block " << c.block << " at " << i;
        }
    }
}

TEST(EchoBlockProcessor, AcceptsBlocksUpToItsCapacityAndRefusedBlocksTouchNothing) {
    constexpr int capacity = 1000;
    auto plain = EchoBlockProcessor::create(kRate, capacity);
    auto poked = EchoBlockProcessor::create(kRate, capacity);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(poked->capacity(), capacity);
    EXPECT_EQ(poked->frameSize(), kFrame);

    const auto left = noise(4 * capacity, 5), right = noise(4 * capacity, 6);
    const auto mic = tone(4 * capacity, 300.0, 0.3);
    auto a = mic, b = mic;
    for (int at = 0; at < 4 * capacity; at += capacity) {
        ASSERT_TRUE(plain->process(&a[at], &left[at], &right[at], capacity));
        for (int count : {capacity + 1, 0, -1}) {
            // One sample longer than the capacity, so that the pointer stays valid for the
            // oversized count as well.
            std::vector<float> block(mic.begin(), mic.begin() + capacity + 1);
            EXPECT_FALSE(poked->process(block.data(), left.data(), right.data(), count)) << count;
            EXPECT_TRUE(std::equal(block.begin(), block.end(), mic.begin())) << count;
        }
        // The good block follows three refused ones. Had any of them queued samples or moved the
        // processor on, `b` would drift from `a`.
        ASSERT_TRUE(poked->process(&b[at], &left[at], &right[at], capacity));
    }
    EXPECT_EQ(a, b);
}

TEST(EchoBlockProcessor, AMissingRightReferenceRepeatsTheLeftAndAMissingLeftIsSilence) {
    const size_t frames = 9600;
    const auto left = noise(frames, 7), right = noise(frames, 8), silence = std::vector<float>(frames, 0.0f);
    const auto mic = tone(frames, 300.0, 0.3);
    // The first two pointers are passed as they are, null included; the other two name the signals
    // that should give the same result.
    struct Case {
        const float* refL;
        const float* refR;
        const std::vector<float>* sameAsL;
        const std::vector<float>* sameAsR;
    };
    for (Case c : {Case{left.data(), nullptr, &left, &left}, Case{nullptr, nullptr, &silence, &silence},
                   Case{nullptr, right.data(), &silence, &right}}) {
        auto given = EchoBlockProcessor::create(kRate, 8192);
        auto explicitly = EchoBlockProcessor::create(kRate, 8192);
        auto a = mic, b = mic;
        for (size_t at = 0; at < frames; at += 256) {
            const int n = static_cast<int>(std::min<size_t>(256, frames - at));
            // The offset is added only to a real pointer: null plus an offset would no longer be
            // null, and the processor would read from it.
            given->process(&a[at], c.refL ? c.refL + at : nullptr, c.refR ? c.refR + at : nullptr, n);
            explicitly->process(&b[at], c.sameAsL->data() + at, c.sameAsR->data() + at, n);
        }
        // Exact equality is possible because both processors start fresh and run the same
        // arithmetic on the same blocks.
        EXPECT_EQ(a, b);
    }
}

// Mean square over [from, to). The range must not be empty, because the sum is divided by its
// length.
double power(const std::vector<float>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return sum / static_cast<double>(to - from);
}

// Correlates with a sine and a cosine and joins the two with hypot, so the phase of the tone, and
// with it any delay, drops out. It is accurate over whole periods: one second of 440 Hz holds 440
// of them.
double toneAmplitude(const std::vector<float>& x, size_t from, size_t to, double hz) {
    double s = 0, c = 0;
    for (size_t i = from; i < to; ++i) {
        s += x[i] * std::sin(2 * M_PI * hz * i / kRate);
        c += x[i] * std::cos(2 * M_PI * hz * i / kRate);
    }
    return 2 * std::hypot(s, c) / static_cast<double>(to - from);
}

TEST(EchoBlockProcessor, RemovesALoudspeakerEchoAndKeepsTheNearEndVoice) {
    // 4.5 s of stereo far-end talk (syllable-rate noise), then 1.5 s of far-end silence. The microphone
    // hears the loudspeaker 20 ms late through a small room, plus a quiet near-end voice throughout.
    const size_t frames = 6 * kRate, farEnd = 9 * kRate / 2, delay = kRate / 50;
    auto left = noise(frames, 9), right = noise(frames, 10);
    for (size_t i = 0; i < frames; ++i) {
        // The level swings between 0.2 and 1.0 four times a second, then drops to nothing when the
        // far end stops.
        const float syllables =
            i < farEnd ? static_cast<float>(0.6 + 0.4 * std::sin(2 * M_PI * 4.0 * i / kRate)) : 0.0f;
        left[i] *= syllables;
        right[i] *= syllables;
    }
    const auto nearEnd = tone(frames, 440.0, 0.01);
    std::vector<float> echo(frames, 0.0f);
    // Starts where the longest reflection first has a sample. The indices are unsigned, so an
    // earlier start would wrap i - delay - 900 to a huge number.
    for (size_t i = delay + 900; i < frames; ++i) {
        // The direct sound of both channels, then two weaker reflections of the left one, 300 and
        // 900 samples later, or 6.25 and 18.75 ms.
        echo[i] = 0.4f * left[i - delay] + 0.2f * right[i - delay] + 0.15f * left[i - delay - 300] +
                  0.05f * left[i - delay - 900];
    }
    std::vector<float> mic(frames);
    for (size_t i = 0; i < frames; ++i) mic[i] = echo[i] + nearEnd[i];

    auto processor = EchoBlockProcessor::create(kRate, 8192);
    std::vector<float> out = mic;
    for (size_t at = 0; at + 256 <= frames; at += 256)
        processor->process(&out[at], &left[at], &right[at], 256);
    std::vector<float> aligned(out.begin() + kFrame, out.end());  // undo the frame of latency

    // The echo is judged over the last second of far-end talk, after 3.5 s of adaptation; the near-end
    // voice in the far-end pause that follows.
    const size_t talkFrom = farEnd - kRate, pauseFrom = farEnd + kRate / 4, pauseTo = pauseFrom + kRate;
    // The remaining power includes the near-end voice. With the echo gone and the voice untouched,
    // about 0.00099 over 0.00005 would give some 13 dB; higher figures mean the voice was lowered
    // too during the talk.
    const double reductionDb =
        10 * std::log10(power(echo, talkFrom, farEnd) / power(aligned, talkFrom, farEnd));
    // A ratio of amplitudes, hence 20 and not 10: the limit of −3 dB below allows the voice to
    // fall to about 0.71 of its level.
    const double nearDb = 20 * std::log10(toneAmplitude(aligned, pauseFrom, pauseTo, 440.0) /
                                          toneAmplitude(nearEnd, pauseFrom, pauseTo, 440.0));
    std::ostringstream figures;
    figures << "echo reduced by " << reductionDb
            << " dB (measured 20.5 dB with webrtc-audio-processing 0.3), "
            << "near-end voice changed by " << nearDb << " dB (measured -1.2 dB)";
    RecordProperty("echoReductionDb", std::to_string(reductionDb));
    // The figures are printed only when a check below fails; the recorded property goes into the
    // test report either way.
    SCOPED_TRACE(figures.str());
    EXPECT_GT(reductionDb, 12.0);
    EXPECT_GT(nearDb, -3.0);
    // A rejected frame would come back with its echo in it, so the figures count only if none was
    // rejected.
    EXPECT_EQ(processor->rejectedFrames(), 0u);
}

}  // namespace
}  // namespace fw
