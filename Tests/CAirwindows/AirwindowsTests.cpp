// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "CAirwindows/Airwindows.h"

namespace {

// Checks three stereo audio kernels with a C interface, a de-esser, a soft gate and a podcast
// leveller, first against shared properties and then one by one. A table entry holds a factory and
// two settings; the factory's C functions become a Kernel of closures that owns its instance. Most
// shared tests build two kernels from the same random seed, feed them the same material in
// different ways and compare the outputs. For that the seed has to be set right before each
// instance is created, and the parameters before the first block. The last tests call the C
// functions directly and judge levels instead of samples.
constexpr double kRate = 48000.0;

// One kernel behind the common interface, so every shared property runs as one table.
struct Kernel {
    std::function<void(int32_t, float)> setParam;
    // The arguments are left input, right input, left output, right output and frame count. The
    // sample rate is missing because wrap binds it to kRate.
    std::function<void(const float*, const float*, float*, float*, int32_t)> process;
    std::function<void()> reset;
};

struct KernelCase {
    std::string name;
    // Each call creates a new instance, so the entries can be copied into the test tables without
    // two tests sharing kernel state.
    std::function<Kernel()> make;
    std::vector<std::pair<int32_t, float>> working;  // a setting that does audible work
    std::vector<std::pair<int32_t, float>> neutral;  // a setting that passes the signal within dither
    // The de-esser's residue generator is shared by every de-esser, so a second run sees other residues
    // (at most 1.6e-15) and two runs agree only to a float step or two.
    bool sharedResidue;
};

// GoogleTest finds this function by argument-dependent lookup and prints the name on a failure.
// Without it the message would hold a dump of the object's bytes.
void PrintTo(const KernelCase& c, std::ostream* os) {
    *os << c.name;
}

// Binds one kernel's C functions to the common interface. T is deduced from the function pointers,
// so passing functions of two different kernels together does not compile.
template <typename T>
Kernel wrap(T* (*create)(), void (*destroy)(T*), void (*reset)(T*), void (*set)(T*, int32_t, float),
            void (*run)(T*, const float*, const float*, float*, float*, int32_t, double)) {
    // std::function needs copyable targets, which rules out a unique_ptr here. The three closures
    // share the instance, and destroy runs when the last copy of the last closure is gone.
    std::shared_ptr<T> k(create(), destroy);
    return Kernel{[k, set](int32_t i, float v) { set(k.get(), i, v); },
                  [k, run](const float* l, const float* r, float* ol, float* orr, int32_t n) {
                      run(k.get(), l, r, ol, orr, n, kRate);
                  },
                  [k, reset] { reset(k.get()); }};
}

// The settings list only the parameters they change; the others keep the values that create gave
// them.
std::vector<KernelCase> kernelCases() {
    return {
        {"DeEss",
         [] { return wrap(aw_deess_create, aw_deess_destroy, aw_deess_reset, aw_deess_set_param, aw_deess_process); },
         {{AW_DEESS_INTENSITY, 0.8f}, {AW_DEESS_MAX_DEESS, 0.7f}, {AW_DEESS_FREQUENCY, 0.6f}},
         {{AW_DEESS_INTENSITY, 0.0f}},
         true},
        {"SoftGate",
         [] {
             return wrap(aw_softgate_create, aw_softgate_destroy, aw_softgate_reset,
                         aw_softgate_set_param, aw_softgate_process);
         },
         {{AW_SOFTGATE_THRESHOLD, 0.5f}, {AW_SOFTGATE_RELEASE, 0.9f}, {AW_SOFTGATE_BASE_SILENCE, 0.2f}},
         {{AW_SOFTGATE_THRESHOLD, 0.0f}},
         false},
        {"Podcast",
         [] { return wrap(aw_podcast_create, aw_podcast_destroy, aw_podcast_reset, aw_podcast_set_param, aw_podcast_process); },
         {{AW_PODCAST_BOOST, 0.7f}, {AW_PODCAST_DRY_WET, 0.9f}},
         {{AW_PODCAST_DRY_WET, 0.0f}},
         false},
    };
}

// Two instances with the same dither seeds, so their outputs can be compared sample for sample.
Kernel makeSeeded(const KernelCase& c, const std::vector<std::pair<int32_t, float>>& params) {
    // Restarting std::rand here gives every instance of a test the same seeds, however many were
    // created before it. A kernel created between this line and make would shift the sequence and
    // break the exact comparisons.
    std::srand(20260);
    Kernel k = c.make();
    for (auto [index, value] : params) k.setParam(index, value);
    return k;
}

// Speech-like test material in 1500-frame segments: a vowel, a vowel with sibilant hiss, a vowel, a pause
// of faint room noise; different on the two channels.
std::vector<float> material(int frames, int channel) {
    // The result depends only on the frame count and the channel, so separate calls return
    // identical samples. The first 6000 frames contain each of the four segments once; 9600 frames
    // begin the cycle a second time.
    std::vector<float> x(static_cast<size_t>(frames));
    // The seeds 12345 and 12346 give the channels different noise. The generator relies on
    // unsigned arithmetic wrapping modulo 2^32, which is well defined.
    uint32_t noise = 12345u + static_cast<uint32_t>(channel);
    for (int i = 0; i < frames; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The shift leaves 24 bits, 0 to 16777215. Divided by 8388608 that is 0 to just under 2,
        // so white lies in [-1, 1).
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        const double t = i / kRate;
        // Swings between 0 and 1 three times a second. The channel number shifts its phase by one
        // radian, so the two sides are loud at different moments.
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3.0 * t + channel);
        const double vowel = 0.3 * std::sin(2 * M_PI * (180.0 + 20 * channel) * t);
        // Frames 0 to 1499 are segment 0, 1500 to 2999 the hiss, 3000 to 4499 a vowel again and
        // 4500 to 5999 the pause; frame 6000 starts over at 0.
        const int segment = (i / 1500) % 4;
        const double hiss = segment == 1 ? 0.2 * white : 0.01 * white;
        x[static_cast<size_t>(i)] =
            static_cast<float>(segment == 3 ? 0.002 * white : envelope * (vowel + hiss));
    }
    return x;
}

struct Stereo {
    std::vector<float> left, right;
};

// The splits are end positions in ascending order, not block lengths. The vector is taken by value
// because the function appends to it, and r must be at least as long as l.
Stereo run(Kernel& k, const std::vector<float>& l, const std::vector<float>& r,
           std::vector<int> splits = {}) {
    Stereo out{std::vector<float>(l.size()), std::vector<float>(r.size())};
    // The total length closes the list, so the last block takes whatever remains and an empty list
    // means one single block.
    splits.push_back(static_cast<int>(l.size()));
    int at = 0;
    for (int end : splits) {
        k.process(l.data() + at, r.data() + at, out.left.data() + at, out.right.data() + at, end - at);
        at = end;
    }
    return out;
}

// Bound of the dither plus the narrowing to float for a sample of magnitude |y|: both stay below one
// float step of y's binade.
double ditherBound(double y) {
    // frexp writes |y| as m times 2^e with m in [0.5, 1). For 0.3 that is 0.6 times 2^-1, so e is
    // -1 and the bound is 4.3e-8. Zero gives e = 0 and thus the same bound as values from 0.5 to
    // below 1.
    int e = 0;
    std::frexp(y, &e);
    return std::ldexp(1.0, e) * 8.6e-8;
}

// The ASSERT macros leave only this function, so the first differing sample ends one comparison
// while the calling test goes on to its next channel.
void expectAgree(const std::vector<float>& a, const std::vector<float>& b, bool sharedResidue,
                 const std::string& what) {
    // The loop indexes b by the size of a, so unequal sizes have to stop here.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sharedResidue) {
            // Exact equality holds only as long as both kernels have drawn the same dither. A NaN
            // on either side fails, as NaN equals nothing.
            ASSERT_EQ(a[i], b[i]) << what << " at " << i;
        } else {
            // The factor 2 allows each output its own rounding. The bound shrinks with the sample,
            // so the constant covers the residue where both samples are almost zero.
            ASSERT_NEAR(a[i], b[i], 2 * ditherBound(std::fmax(std::fabs(a[i]), std::fabs(b[i]))) + 1e-14)
                << what << " at " << i;
        }
    }
}

class KernelTest : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelTest, CallsThatMustChangeNothingLeaveBuffersAndStateAlone) {
    const auto& c = GetParam();
    const auto inL = material(6000, 0), inR = material(6000, 1);
    Kernel plain = makeSeeded(c, c.working);
    Kernel poked = makeSeeded(c, c.working);

    std::vector<float> sentinelL(16, 7.0f), sentinelR(16, 7.0f);
    // A block of zero or negative length must neither write output nor advance any state, the
    // dither generators included. One step too many would show up in the exact comparison below.
    for (int32_t frames : {0, -1}) {
        poked.process(inL.data(), inR.data(), sentinelL.data(), sentinelR.data(), frames);
    }
    // Indices -1 and 3 must be ignored. A kernel that let either of them alter a setting would
    // drift away from the plain one.
    poked.setParam(-1, 0.123f);
    poked.setParam(3, 0.123f);
    EXPECT_EQ(sentinelL, std::vector<float>(16, 7.0f));
    EXPECT_EQ(sentinelR, std::vector<float>(16, 7.0f));

    const Stereo expected = run(plain, inL, inR);
    const Stereo actual = run(poked, inL, inR);
    expectAgree(expected.left, actual.left, c.sharedResidue, "left");
    expectAgree(expected.right, actual.right, c.sharedResidue, "right");
}

TEST_P(KernelTest, SplitBlocksGiveTheSameOutputAsOneBlock) {
    const auto& c = GetParam();
    const auto inL = material(6000, 0), inR = material(6000, 1);
    Kernel whole = makeSeeded(c, c.working);
    Kernel split = makeSeeded(c, c.working);
    const Stereo expected = run(whole, inL, inR);
    // This cuts 6000 frames into blocks of 1, 999, 3097 and 1903. State kept per block instead of
    // per frame would show right after one of these uneven borders.
    const Stereo actual = run(split, inL, inR, {1, 1000, 4097});
    expectAgree(expected.left, actual.left, c.sharedResidue, "left");
    expectAgree(expected.right, actual.right, c.sharedResidue, "right");
}

TEST_P(KernelTest, InPlaceAndSharedChannelBuffersMatchSeparateBuffers) {
    const auto& c = GetParam();
    const auto inL = material(6000, 0), inR = material(6000, 1);
    Kernel separate = makeSeeded(c, c.working);
    const Stereo expected = run(separate, inL, inR);

    // Created after the reference has already run, which is harmless because makeSeeded restarts
    // the seeds.
    Kernel inPlace = makeSeeded(c, c.working);
    std::vector<float> l = inL, r = inR;
    // Each output is its own input. A kernel that wrote a sample and read the input at that place
    // again would diverge from the separate buffers.
    inPlace.process(l.data(), r.data(), l.data(), r.data(), static_cast<int32_t>(l.size()));
    expectAgree(expected.left, l, c.sharedResidue, "in place left");
    expectAgree(expected.right, r, c.sharedResidue, "in place right");

    // One buffer for both channels: each frame reads the sample as input to both sides, so compare with
    // a run that feeds the same signal to both; the right result is the one that remains.
    Kernel sharedReference = makeSeeded(c, c.working);
    const Stereo mono = run(sharedReference, inR, inR);
    Kernel shared = makeSeeded(c, c.working);
    std::vector<float> one = inR;
    // A kernel that wrote the left output before reading the right input would process its own
    // result here, and the comparison with the mono run would fail.
    shared.process(one.data(), one.data(), one.data(), one.data(), static_cast<int32_t>(one.size()));
    expectAgree(mono.right, one, c.sharedResidue, "shared buffer");
}

TEST_P(KernelTest, NeutralSettingPassesTheSignalWithinDither) {
    const auto& c = GetParam();
    const auto inL = material(9600, 0), inR = material(9600, 1);
    Kernel k = makeSeeded(c, c.neutral);
    const Stereo out = run(k, inL, inR);
    // Output i is compared with input i, so a neutral setting may not delay the signal either.
    for (size_t i = 0; i < inL.size(); ++i) {
        // Residue (de-esser) and double rounding stay far below 1e-14.
        ASSERT_NEAR(out.left[i], inL[i], ditherBound(inL[i]) + 1e-14) << "left at " << i;
        ASSERT_NEAR(out.right[i], inR[i], ditherBound(inR[i]) + 1e-14) << "right at " << i;
    }
}

TEST_P(KernelTest, ResetRecoversFromHotAndNonFiniteInput) {
    const auto& c = GetParam();
    const auto inL = material(6000, 0), inR = material(6000, 1);
    Kernel fresh = makeSeeded(c, c.working);
    Kernel poisoned = makeSeeded(c, c.working);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // The eight samples are repeated 100 times, 800 frames in all, so finite loud samples also
    // meet whatever state the non-finite ones left. Both channels write to one buffer because this
    // output is thrown away.
    std::vector<float> hot{nan, inf, -inf, 1e30f, 40.0f, 40.0f, 40.0f, 40.0f}, out(hot.size());
    for (int i = 0; i < 100; ++i)
        poisoned.process(hot.data(), hot.data(), out.data(), out.data(), static_cast<int32_t>(hot.size()));
    // No parameter is set again afterwards, so reset has to keep the working settings while it
    // clears the signal state; otherwise the runs below would differ.
    poisoned.reset();

    // Only the dither seeds moved on, so the two agree within the dither and the tiny-input replacement.
    const Stereo expected = run(fresh, inL, inR);
    const Stereo actual = run(poisoned, inL, inR);
    for (size_t i = 0; i < inL.size(); ++i) {
        // Each run has its own dither, hence a multiple of the bound. For an expected 0.4 it comes
        // to 1.72e-7, so at speech level the constant 1e-6 is the larger part of the tolerance.
        ASSERT_NEAR(actual.left[i], expected.left[i], 4 * ditherBound(expected.left[i]) + 1e-6) << "left at " << i;
        ASSERT_NEAR(actual.right[i], expected.right[i], 4 * ditherBound(expected.right[i]) + 1e-6) << "right at " << i;
    }
}

// The name becomes the suffix of the test name, so it has to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Airwindows, KernelTest, ::testing::ValuesIn(kernelCases()),
                         [](const auto& info) { return info.param.name; });

// Input that a kernel must survive: hot but finite signals (route gains up to 2 produce them), absurd
// magnitudes and non-finite samples.
struct Burst {
    std::string name;
    int frames;
    // Receives the index counted from the start of the burst, not the position in the whole
    // signal.
    std::function<float(int)> sample;
};

void PrintTo(const Burst& b, std::ostream* os) {
    *os << b.name;
}

std::vector<Burst> bursts() {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // At 48 kHz a half period of 24 frames makes a 1000 Hz square wave and one of 60 frames a 400
    // Hz one. The names become part of test names, which is why 1.02 is spelled with an
    // underscore.
    return {
        {"Plus6dBFSSine", 12000,
         [](int i) { return static_cast<float>(2.0 * std::sin(2 * M_PI * 1000.0 * i / kRate)); }},
        {"SquareAt1_02", 48000, [](int i) { return (i / 24) % 2 ? 1.02f : -1.02f; }},
        {"SquareAt8", 4800, [](int i) { return (i / 60) % 2 ? 8.0f : -8.0f; }},
        {"Plus1e30", 480, [](int) { return 1e30f; }},
        {"Minus1e30", 480, [](int) { return -1e30f; }},
        {"Alternating1e30", 480, [](int i) { return i % 2 ? 1e30f : -1e30f; }},
        {"PlusInf", 480, [inf](int) { return inf; }},
        {"MinusInf", 480, [inf](int) { return -inf; }},
        {"SingleNaN", 1, [nan](int) { return nan; }},
        {"NaNs", 480, [nan](int) { return nan; }},
    };
}

// Every kernel meets every burst: 3 kernels times 10 bursts make 30 tests.
class KernelBurstTest : public ::testing::TestWithParam<std::tuple<KernelCase, Burst>> {};

// Soon after the burst a kernel plays the material exactly as a kernel that never saw the burst (the
// de-esser within its shared residue). Non-finite samples count as silence.
TEST_P(KernelBurstTest, OutputStaysFiniteAndReturnsToNormalSoonAfterTheBurst) {
    const auto& [c, burst] = GetParam();
    // The longest burst, 48000 frames, is settled at 20000 + 48000 + 12000 = 80000 and leaves
    // 16000 frames to compare. With a burst of 64000 frames or more nothing would be compared, so
    // frames has to grow with longer bursts.
    constexpr int frames = 96000, burstAt = 20000;
    constexpr int recovery = 12000;  // 0.25 s
    const auto inL = material(frames, 0), inR = material(frames, 1);
    auto hotL = inL, hotR = inR;
    for (int i = 0; i < burst.frames; ++i) {
        hotL[static_cast<size_t>(burstAt + i)] = burst.sample(i);
        // The offset of 7 frames makes the channels differ wherever the burst varies. In the
        // alternating burst it is odd, so the two sides have opposite signs.
        hotR[static_cast<size_t>(burstAt + i)] = burst.sample(i + 7);
    }
    Kernel calm = makeSeeded(c, c.working);
    Kernel hot = makeSeeded(c, c.working);
    const Stereo expected = run(calm, inL, inR);
    // The block border falls in the middle of the burst, so its effects also have to carry over
    // correctly between calls. For the single NaN, 1 / 2 is 0 and the border lies just before it.
    const Stereo actual = run(hot, hotL, hotR, {burstAt + burst.frames / 2});

    const int settled = burstAt + burst.frames + recovery;
    double worst = 0;
    for (size_t i = 0; i < frames; ++i) {
        // Finiteness is required of every frame, those inside the burst included; only the
        // comparison waits until the kernel has settled.
        ASSERT_TRUE(std::isfinite(actual.left[i]) && std::isfinite(actual.right[i])) << "at " << i;
        if (static_cast<int>(i) >= settled) {
            // Collects the largest difference of both channels, so a failure reports one figure
            // for the whole remainder instead of stopping at the first frame.
            worst = std::max({worst, std::fabs(static_cast<double>(actual.left[i]) - expected.left[i]),
                              std::fabs(static_cast<double>(actual.right[i]) - expected.right[i])});
        }
    }
    EXPECT_LT(worst, 1e-6) << "largest difference from the calm run, 0.25 s after the burst";
}

INSTANTIATE_TEST_SUITE_P(Airwindows, KernelBurstTest,
                         ::testing::Combine(::testing::ValuesIn(kernelCases()),
                                            ::testing::ValuesIn(bursts())),
                         [](const auto& info) {
                             // Joins both names, for example DeEss_PlusInf, which keeps each
                             // combination unique.
                             return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
                         });

double rms(const float* x, size_t n) {
    double sum = 0;
    // The cast makes the product and the sum double, so long signals lose no precision. n must not
    // be zero, since 0 / 0 would return NaN.
    for (size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

std::vector<float> sine(int frames, double hz, double amplitude) {
    std::vector<float> x(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        x[static_cast<size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / kRate));
    }
    return x;
}

TEST(AirwindowsDeEss, TamesSibilantsUpToItsMaximumAndLeavesLowFrequenciesAlone) {
    struct Case {
        float maxDeEss;
        double hz, minGain, maxGain;
    };
    // Max DeEss 1 allows no reduction at all; the default 0.5 allows up to 24 dB.
    for (Case c :
         {Case{0.5f, 150.0, 0.9, 1.1}, Case{0.5f, 9000.0, 0.0, 0.5}, Case{1.0f, 9000.0, 0.95, 1.05}}) {
        std::unique_ptr<aw_deess, decltype(&aw_deess_destroy)> k(aw_deess_create(), aw_deess_destroy);
        aw_deess_set_param(k.get(), AW_DEESS_INTENSITY, 1.0f);
        aw_deess_set_param(k.get(), AW_DEESS_MAX_DEESS, c.maxDeEss);
        // Half a second of signal, of which only the second half is measured, so the time the
        // de-esser needs to react does not count.
        const int n = 24000;
        const auto in = sine(n, c.hz, 0.5);
        std::vector<float> l(in.size()), r(in.size());
        aw_deess_process(k.get(), in.data(), in.data(), l.data(), r.data(), n, kRate);
        const double gain = rms(l.data() + n / 2, n / 2) / rms(in.data() + n / 2, n / 2);
        // The comparison is strict, so even the case with a minimum of 0 fails if the output is
        // silent.
        EXPECT_GT(gain, c.minGain) << c.hz << " Hz, Max DeEss " << c.maxDeEss;
        EXPECT_LT(gain, c.maxGain) << c.hz << " Hz, Max DeEss " << c.maxDeEss;
    }
}

TEST(AirwindowsSoftGate, PassesAPhraseAndQuietensThePauseAfterIt) {
    std::unique_ptr<aw_softgate, decltype(&aw_softgate_destroy)> k(aw_softgate_create(), aw_softgate_destroy);
    aw_softgate_set_param(k.get(), AW_SOFTGATE_THRESHOLD, 0.5f);  // steps below 1/64 count as steady
    aw_softgate_set_param(k.get(), AW_SOFTGATE_RELEASE, 1.0f);
    // A phrase, then room noise whose sample-to-sample steps stay below the threshold.
    auto in = sine(4800, 200.0, 0.5);
    uint32_t noise = 7;
    for (int i = 0; i < 24000; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The scaled noise lies in [-0.003, 0.003), so two neighbouring samples differ by less
        // than 0.006, well under 1/64 = 0.0156.
        in.push_back(static_cast<float>(noise >> 8) / 8388608.0f * 0.003f - 0.003f);
    }
    std::vector<float> l(in.size()), r(in.size());
    aw_softgate_process(k.get(), in.data(), in.data(), l.data(), r.data(), static_cast<int32_t>(in.size()),
                        kRate);

    // The phrase has to pass from its very first frame, without delay or fade-in. Checking the
    // left side is enough for this purpose, as both inputs are the same buffer.
    for (size_t i = 0; i < 4800; ++i) ASSERT_NEAR(l[i], in[i], ditherBound(in[i])) << "phrase at " << i;
    // Of the 28800 frames the last 12000 are measured. They start at 16800, 0.25 s after the
    // phrase ended at 4800, which gives the gate time to close.
    const size_t pause = in.size() - 12000;
    EXPECT_LT(rms(l.data() + pause, 12000), 0.5 * rms(in.data() + pause, 12000));
}

TEST(AirwindowsPodcast, RaisesQuietSpeechAndNeverExceedsItsCeiling) {
    struct Setting {
        float boost, dryWet;
    };
    // The ceiling has to hold for every mix, so the list also contains a half wet and a completely
    // dry setting.
    for (Setting s : {Setting{0.0f, 1.0f}, Setting{1.0f, 1.0f}, Setting{1.0f, 0.5f}, Setting{0.5f, 0.0f}}) {
        std::unique_ptr<aw_podcast, decltype(&aw_podcast_destroy)> k(aw_podcast_create(), aw_podcast_destroy);
        aw_podcast_set_param(k.get(), AW_PODCAST_BOOST, s.boost);
        aw_podcast_set_param(k.get(), AW_PODCAST_DRY_WET, s.dryWet);
        // Quiet speech, then far too loud: a square wave beyond full scale and noise up to twice full scale.
        auto in = sine(24000, 220.0, 0.05);
        for (int i = 0; i < 24000; ++i) in.push_back((i / 60) % 2 ? 1.8f : -1.8f);
        uint32_t noise = 1;
        for (int i = 0; i < 24000; ++i) {
            noise = noise * 1664525u + 1013904223u;
            // Dividing 24 bits by 4194304 gives 0 to just under 4, so the noise covers [-2, 2).
            in.push_back(static_cast<float>(noise >> 8) / 4194304.0f - 2.0f);
        }
        std::vector<float> l(in.size()), r(in.size());
        aw_podcast_process(k.get(), in.data(), in.data(), l.data(), r.data(), static_cast<int32_t>(in.size()),
                           kRate);
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_LE(std::fabs(l[i]), 0.999 + ditherBound(0.999)) << "boost " << s.boost << " at " << i;
        }
        // Only the setting with full boost and a fully wet signal gets here. Without boost, or
        // with dry signal mixed in, no particular gain is demanded.
        if (s.dryWet == 1.0f && s.boost > 0.0f) {
            // Frames 12000 to 23999 are the second half of the quiet sine, after the kernel has
            // settled and before the square wave begins at 24000.
            const double gain = rms(l.data() + 12000, 12000) / rms(in.data() + 12000, 12000);
            EXPECT_GT(gain, 1.5) << "boost " << s.boost;
        }
    }
}

TEST(AirwindowsPodcast, ComesBackFromInputFarAboveFullScale) {
    // Far above full scale a stage gain used to step below zero and stay stuck at full-scale output.
    std::srand(7);
    // Both instances are created straight after the same srand, so they start with the same seeds
    // and differ only in the loud input that one of them hears.
    std::unique_ptr<aw_podcast, void (*)(aw_podcast*)> hot(aw_podcast_create(), aw_podcast_destroy);
    std::srand(7);
    std::unique_ptr<aw_podcast, void (*)(aw_podcast*)> fresh(aw_podcast_create(), aw_podcast_destroy);
    // The output buffer is sized for the speech that follows; the loud block fills only its first
    // 4800 frames.
    std::vector<float> loud(4800, 1000.0f), out(48000);
    aw_podcast_process(hot.get(), loud.data(), loud.data(), out.data(), out.data(), 4800, kRate);

    const std::vector<float> speech = sine(48000, 300.0, 0.3);
    std::vector<float> expected(48000);
    // There is no reset between the loud block and the speech: the kernel has to recover by itself
    // while it plays.
    aw_podcast_process(hot.get(), speech.data(), speech.data(), out.data(), out.data(), 48000, kRate);
    aw_podcast_process(fresh.get(), speech.data(), speech.data(), expected.data(), expected.data(), 48000, kRate);
    // Levels are compared instead of samples, because the hot kernel has already processed 4800
    // frames more. The first half second is left out as recovery time.
    EXPECT_NEAR(rms(out.data() + 24000, 24000), rms(expected.data() + 24000, 24000), 0.01);
}

}  // namespace
