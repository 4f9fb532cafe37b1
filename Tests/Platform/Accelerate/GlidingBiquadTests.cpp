// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Accelerate/GlidingBiquad.hpp"
#include "Support/Audio/ClickEnergy.hpp"

namespace fw {
namespace {

// Checks that a filter whose settings change while it plays moves to the new design without a
// click and ends up with exactly its response. The helpers make a test sine, run it through the
// filter block by block with a hook before each block, and measure levels; the tests change the
// target from that hook, so a change takes effect at a block boundary. Levels are compared with
// those of a single design, and clicks with those of an abrupt switch.
constexpr float fs = 48000.0f;
using Settings = GlidingBiquad::Settings;

std::vector<float> sine(float frequency, std::size_t frames) {
    std::vector<float> s(frames);
    for (std::size_t i = 0; i < frames; ++i) s[i] = 0.5f * std::sin(6.2831853f * frequency * static_cast<float>(i) / fs);
    return s;
}

/// Runs `signal` through `filter` in 256-frame blocks, calling `beforeBlock(firstFrame)` first.
template <typename Before>
std::vector<float> run(GlidingBiquad& filter, std::vector<float> signal, Before beforeBlock) {
    // The signal was taken by value and is filtered in place, so the caller's copy stays as it
    // was. The last block may be short: 48000 frames leave 128 after 187 full blocks.
    for (std::size_t at = 0; at < signal.size(); at += 256) {
        beforeBlock(at);
        float* channels[1] = {signal.data() + at};
        filter.process(channels, 1, std::min<std::size_t>(256, signal.size() - at));
    }
    return signal;
}

// The level of the frames from `from` up to but not including `to`, relative to an RMS of 1. The
// range must not be empty, as its length is the divisor.
double rmsDB(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
    return 10 * std::log10(sum / static_cast<double>(to - from));
}

TEST(GlidingBiquadTest, AChangeGlidesSmoothlyToTheNewDesignsResponse) {
    const struct {
        const char* what;
        Settings from, to;
    } cases[] = {
        {"gain", {BiquadShape::peak, 300, 0, 1}, {BiquadShape::peak, 300, -24, 1}},
        {"frequency", {BiquadShape::highPass, 20, 0, 0.7071f}, {BiquadShape::highPass, 400, 0, 0.7071f}},
        {"shape, through the dry signal", {BiquadShape::peak, 300, 12, 1}, {BiquadShape::notch, 600, 0, 2}},
        {"on", {BiquadShape::lowPass, 100, 0, 0.7071f, false}, {BiquadShape::lowPass, 100, 0, 0.7071f, true}},
    };
    for (const auto& c : cases) {
        GlidingBiquad filter;
        filter.prepare(fs, c.from);
        const std::vector<float> out = run(filter, sine(300, 48000), [&](std::size_t at) {
            // 24064 is 94 blocks of 256 frames, so the hook does meet this exact frame; a number
            // that is no multiple of 256 would leave the target unchanged.
            if (at == 24064) filter.setTarget(c.to);
        });
        const Biquad design = Biquad::design(c.to.shape, c.to.frequency, c.to.gainDB, c.to.q, fs);
        // Measured from 38400 on, about 0.3 s after the change, when the glide must be over. Both
        // windows hold 9600 frames, 60 whole periods of 300 Hz, so the difference is the filter's
        // gain alone.
        EXPECT_NEAR(rmsDB(out, 38400, 48000) - rmsDB(sine(300, 9600), 0, 9600), design.magnitudeDB(300, fs), 0.05) << c.what;
        // The same change made at once clicks, for comparison.
        Biquad abrupt = Biquad::design(c.from.shape, c.from.frequency, c.from.gainDB, c.from.q, fs);
        std::vector<float> jumped = sine(300, 48000);
        for (std::size_t i = 0; i < jumped.size(); ++i) {
            // Swaps the coefficients under the running section, and the enabled flag with them, at
            // the frame where the other run begins to glide.
            if (i == 24064) abrupt.takeCoefficients(design);
            const bool on = i < 24064 ? c.from.enabled : c.to.enabled;
            jumped[i] = on ? abrupt.process(jumped[i]) : jumped[i];
        }
        const double glided = test::clickEnergyDB(out, 24064, 28800);
        EXPECT_LT(glided, -70) << c.what;
        EXPECT_GT(test::clickEnergyDB(jumped, 24064, 28800), glided + 10) << c.what;
    }
}

TEST(GlidingBiquadTest, SwitchedOffItPassesTheInputExactly) {
    GlidingBiquad filter;
    filter.prepare(fs, {BiquadShape::peak, 300, 12, 1});
    const std::vector<float> input = sine(300, 24000);
    const std::vector<float> out = run(filter, input, [&](std::size_t at) {
        if (at == 2560) filter.setTarget({BiquadShape::peak, 300, 12, 1, false});
    });
    // From 480 frames (10 ms) after the switch on, the output has to equal the input bit for bit,
    // not merely come close.
    EXPECT_TRUE(std::equal(input.begin() + 2560 + 480, input.end(), out.begin() + 2560 + 480));
    GlidingBiquad flat;
    flat.prepare(fs, {BiquadShape::lowShelf, 300, 0, 1});
    // A shelf with 0 dB of gain is held to the same exact equality, from the first frame.
    EXPECT_EQ(run(flat, input, [](std::size_t) {}), input);
}

TEST(GlidingBiquadTest, ATargetThatIsNotANumberKeepsTheLastOne) {
    GlidingBiquad filter;
    filter.prepare(fs, {BiquadShape::peak, 300, -12, 1});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One bad setting is enough to refuse the whole target: the shape was valid, yet the earlier
    // settings must stay in force together.
    filter.setTarget({BiquadShape::peak, nan, nan, -1});
    EXPECT_EQ(filter.target(), (Settings{BiquadShape::peak, 300, -12, 1}));
    const std::vector<float> out = run(filter, sine(300, 24000), [](std::size_t) {});
    EXPECT_NEAR(rmsDB(out, 12000, 24000) - rmsDB(sine(300, 12000), 0, 12000), -12, 0.1);
}

TEST(GlidingBiquadTest, InterpolatedCoefficientsRunFromOneDesignToTheOther) {
    const Biquad a = Biquad::design(BiquadShape::peak, 300, 6, 1, fs), b = Biquad::design(BiquadShape::lowPass, 900, 0, 2, fs);
    const Biquad start = Biquad::interpolate(a, b, 0), end = Biquad::interpolate(a, b, 1);
    EXPECT_EQ(start.magnitudeDB(300, fs), a.magnitudeDB(300, fs));
    EXPECT_EQ(end.magnitudeDB(900, fs), b.magnitudeDB(900, fs));
    EXPECT_FLOAT_EQ(Biquad::interpolate(a, b, 0.5f).a1, 0.5f * (a.a1 + b.a1));
}

}  // namespace
}  // namespace fw
