// SPDX-FileCopyrightText: 2026 Ferrowave developers
// SPDX-License-Identifier: LicenseRef-Ferrowave
#include <gmock/gmock.h>

#include <vector>

#include "FerrowaveCore/Ducking/DuckBus.hpp"
#include "FerrowaveCore/Ducking/SinkDuckApplier.hpp"

namespace fw {
namespace {

/// A matrix output of `channels` buffers of `frames` ones.
struct Output {
    // Owns the audio; `buffers` points into it and `list` points into `buffers`. A copied Output
    // would still point at the samples of the one it came from.
    std::vector<std::vector<float>> samples;
    std::vector<AudioBuffer> buffers;
    AudioBufferList list;

    Output(std::uint32_t channels, std::uint32_t frames)
        : samples(channels, std::vector<float>(frames, 1.0f)), buffers(channels) {
        for (std::uint32_t c = 0; c < channels; ++c) buffers[c] = {1, frames * 4u, samples[c].data()};
        list = {channels, buffers.data()};
    }
    // process() scales the samples in place, so without fresh ones the gains of successive calls
    // would multiply.
    void refill() {
        for (auto& channel : samples) std::fill(channel.begin(), channel.end(), 1.0f);
    }
};

TEST(SinkDuckApplierTest, UnduckedSinksStayBitIdenticalAndMissingMasksCountAsNone) {
    DuckBus bus;
    bus.set(0, 0.25f);
    SinkDuckApplier applier({0, 2}, {2, 2}, 48000, bus);
    Output out(4, 256);
    applier.process(out.list, 256);
    // Slot 0 is already at 0.25, but until masks are set no sink listens to it.
    for (const auto& channel : out.samples) EXPECT_THAT(channel, ::testing::Each(1.0f));

    applier.setMasks({1});  // the second sink has no mask
    applier.process(out.list, 256);
    EXPECT_LT(out.samples[0][255], 1.0f);
    // Exact equality, because both channels must get the same gain at each frame.
    EXPECT_EQ(out.samples[0][255], out.samples[1][255]);  // one gain for the sink's channels
    EXPECT_THAT(out.samples[2], ::testing::Each(1.0f));
    EXPECT_THAT(out.samples[3], ::testing::Each(1.0f));
}

TEST(SinkDuckApplierTest, GainRampsWithFiveMillisecondsAndSnapsBackToUnity) {
    DuckBus bus;
    SinkDuckApplier applier({0}, {1}, 48000, bus);
    // Bit n of a mask selects bus slot n, here slot 3.
    applier.setMasks({1ull << 3});
    bus.set(3, 0.25f);
    Output out(1, 240);
    applier.process(out.list, 240);
    // 240 frames are 5 ms at 48 kHz: 0.25 + 0.75 / e is about 0.526.
    EXPECT_NEAR(out.samples[0][239], 0.526f, 0.005f);  // 63 % of the way after 5 ms
    for (int i = 0; i < 4; ++i) {
        out.refill();
        applier.process(out.list, 200);
    }
    // The ramp carries on across blocks of different length: 240 + 4 · 200 frames are 4.33 time
    // constants, leaving 0.25 + 0.75 · 0.013, about 0.2598.
    EXPECT_LT(out.samples[0][199], 0.26f);  // after 1040 frames

    bus.set(3, 1.0f);
    for (int i = 0; i < 20; ++i) {
        out.refill();
        applier.process(out.list, 240);
    }
    // The block above may still contain the end of the ramp; this one starts after the snap, so
    // every sample must be exactly 1.
    out.refill();
    applier.process(out.list, 240);
    EXPECT_THAT(out.samples[0], ::testing::Each(1.0f));  // snapped: untouched again
}

TEST(SinkDuckApplierTest, TwoRulesDuckToTheLowerSlotAndZeroFramesChangeNothing) {
    DuckBus bus;
    bus.set(1, 0.5f);
    bus.set(2, 0.1f);
    SinkDuckApplier applier({0}, {2}, 48000, bus);
    // Both bits are set, and the result is the lower gain of 0.1, not the product 0.05.
    applier.setMasks({(1ull << 1) | (1ull << 2)});
    Output out(2, 4800);
    applier.process(out.list, 0);
    EXPECT_THAT(out.samples[0], ::testing::Each(1.0f));
    applier.process(out.list, 4800);
    EXPECT_NEAR(out.samples[1][4799], 0.1f, 1e-4f);
}

TEST(SinkDuckApplierTest, RenderNotifyActsOnPostRenderOfBusZeroOnly) {
    DuckBus bus;
    bus.set(0, 0.0f);
    SinkDuckApplier applier({0}, {1}, 48000, bus);
    applier.setMasks({1});
    Output out(1, 64);
    // The pre-render and post-render bits of Core Audio's render action flags.
    std::uint32_t pre = 1u << 2, post = 1u << 3;
    // This call and the two after it each miss one condition: the post-render flag, bus 0, or a
    // buffer list. They come first, while the samples are still ones.
    SinkDuckApplier::renderNotify(&applier, &pre, nullptr, 0, 64, &out.list);
    SinkDuckApplier::renderNotify(&applier, &post, nullptr, 1, 64, &out.list);
    SinkDuckApplier::renderNotify(&applier, &post, nullptr, 0, 64, nullptr);
    EXPECT_THAT(out.samples[0], ::testing::Each(1.0f));
    SinkDuckApplier::renderNotify(&applier, &post, nullptr, 0, 64, &out.list);
    EXPECT_LT(out.samples[0][63], 1.0f);
}

}  // namespace
}  // namespace fw
